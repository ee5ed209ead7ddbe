#pragma once
// Fetching over http and https with libcurl.

#include "platform/browser/fetch.h"

namespace platform::browser {

FetchResponse FetchOverNetwork(const FetchRequest& request, const FetchLimits& limits);

}  // namespace platform::browser
