#pragma once
// What the about box says of the product and its maker. These are the
// installation's own values; this one names nobody and points at reserved
// example domains, so nothing real is ever opened from it.

inline constexpr char kMakerProductTitle[] = "Morvidex QV";
inline constexpr char kMakerAuthorCredit[] = "The Morvidex QV team";
inline constexpr char kMakerRightsNotice[] = "Copyright (C) The Morvidex QV team";
// The web host, shown as it stands and opened as "http://" + host.
inline constexpr char kMakerWebHost[] = "www.example.com";
// The mail address, shown as it stands and opened as "mailto:" + address.
inline constexpr char kMakerMailAddress[] = "morvidex@example.com";
