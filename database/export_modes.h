#pragma once
// Modes of CLittleBigDataBase::ExportUrls.

constexpr int EXPORT_ALL = 0;
constexpr int EXPORT_SELECTED = 1;
