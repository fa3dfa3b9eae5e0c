#pragma once
// The one listing request of a launch and its response listener.
#include <functional>
#include <string>

#include "context/app_context.h"
#include "platform/net/http_client.h"

namespace drn {

// A day's listing is under 2 MB; a body past this bound is abandoned as it arrives.
inline constexpr int64_t kListingBodyLimitBytes = int64_t(32) << 20;
// Whole request, redirects included: a 2 MB listing still arrives over a link of about 20 KB/s.
inline constexpr long kListingDeadlineMs = 120000;

// The address asked for: the origin, then the path and the query exactly as they stand.
std::string listingAddress(const std::string& origin);

// Sends the request; `handOver` runs after `apiCall` has filled the listing lists.
void sendListingRequest(AppContext& ctx, std::function<void()> handOver);

// Decodes the response into `cata`, `urls` and the five lists and writes the dump. Returns whether
// the lists were built (false after a failure, which it has reported with the alert).
bool apiCall(AppContext& ctx, const HttpResponse& event);

}  // namespace drn
