#pragma once
// URL table searches and stores.

constexpr int SEARCH_EXACT = 0;
constexpr int SEARCH_SMART = 1;
constexpr int STORE_ASK_UPDATE = 0;
constexpr int STORE_QUIET = 1;
constexpr int STORE_ADD_ONLY = 2;
constexpr int STORE_KIND_PAGE = 3;
constexpr int STORE_KIND_REPLACE = 4;
