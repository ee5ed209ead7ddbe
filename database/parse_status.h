#pragma once
// Statuses of the record parsers.

constexpr int PARSE_END = 1;
constexpr int PARSE_MALFORMED = 2;
constexpr int PARSE_RECORD = 3;
