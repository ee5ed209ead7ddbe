#pragma once
// Results of the program's modal dialogs.

constexpr int DIALOG_ACCEPTED = 2;
constexpr int DIALOG_CANCELLED = 3;
