#pragma once
// Texts that several of the dialogs here show or write, each defined once.

namespace dialog_texts {
inline constexpr char kNotCertifiedLog[] = "Error - Could not certify user...\n";
// The file dialogs' filter for exchange files: pairs of description and
// pattern.
inline constexpr char kExchangeFileFilter[] = "Morvidex File (*.mqv)\0*.mqv\0";
inline constexpr char kExchangeFileExtension[] = "mqv";
}  // namespace dialog_texts
