#pragma once
// The maker's contact page, opened by the Help menu and by the privacy
// statement's link. Its host lies under a domain reserved for examples, so
// nothing real is ever contacted.

inline constexpr char ContactPageUrl[] = "http://www.example.com/contactofthe3rdkindEd.php";
