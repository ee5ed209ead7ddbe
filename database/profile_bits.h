#pragma once
// Profile bits of a user record.

constexpr int PROFILE_AUTO_SUBMIT = 1;
constexpr int PROFILE_SESSION_NEVER_EXPIRES = 2;
constexpr int PROFILE_SMART_URLS = 4;
constexpr int PROFILE_AUTO_RECALL = 8;
constexpr int PROFILE_NO_SMART_QUESTION = 32;
constexpr int PROFILE_AUTO_RECORD = 64;
constexpr int PROFILE_DEFAULTS = 101;
