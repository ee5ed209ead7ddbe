#pragma once
// The arguments of Cmorvidex::DoFormCommand, named once for every caller:
// what to do, which boxes to hold back, and what asked for it.

namespace form_command {

// nCommand. Any other value ends in the unknown-command box.
inline constexpr int kRecall = 1;
inline constexpr int kRecord = 2;

// nQuiet. Only kQuiet holds back the boxes that say there is nothing to do
// (no login form, no web URL, unknown command); no other box depends on it.
inline constexpr int kNotQuiet = 0;
inline constexpr int kQuiet = 1;
// What a form submit passes: not kQuiet, so those boxes are shown.
inline constexpr int kQuietOnSubmit = 2;

// nTrigger. Only a user command may open the logon dialog or offer to
// register a first user.
inline constexpr int kByPageLoad = 0;
inline constexpr int kByUser = 1;
inline constexpr int kBySubmit = 2;

}  // namespace form_command
