#pragma once
// Modes of CLittleBigDataBase::AppendUrlRecordText.

constexpr int APPEND_TABLE_RECORD = 1;
constexpr int APPEND_EXCHANGE_RECORD = 3;
constexpr int APPEND_REKEYED_RECORD = 4;
