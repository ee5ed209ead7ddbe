#pragma once
// Log lines that more than one part of the browser helper writes: page
// processing, form scanning and the record and recall command read the same
// frames and form inputs.

namespace browser_texts {
inline constexpr char kFramesLog[] = "Error - Could not create a valid interface IHTMLFramesCollection2...\n";
inline constexpr char kFrameCountLog[] = "Error - Could not calculate number of frames for the current page...\n";
inline constexpr char kFrameItemLog[] = "Error - Could not search a frame element...\n";
inline constexpr char kFrameWindowLog[] = "Error - Could not get a frame window...\n";
inline constexpr char kObjectLog[] = "Error - Could not handle an object of the current form...\n";
inline constexpr char kTypeLog[] = "Error - Failed to read a form's element type...\n";
inline constexpr char kElement2Log[] = "Error - Could not acquire interface IHTMLElement2...\n";
}  // namespace browser_texts
