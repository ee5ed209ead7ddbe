#pragma once
// Kinds of an edit of the URL table (CUrlTableEdit).

constexpr int URL_EDIT_REMOVE = 1;
constexpr int URL_EDIT_SET_FLAGS = 2;
constexpr int URL_EDIT_ADD = 3;
constexpr int URL_EDIT_REPLACE = 4;
// What became of an edit.
constexpr int URL_EDIT_NOT_APPLIED = 0;
constexpr int URL_EDIT_APPLIED = 1;
constexpr int URL_EDIT_NOT_FOUND = 2;
constexpr int URL_EDIT_EXISTS = 3;
