#pragma once
// The one listing request of a launch and its response listener. The body is decoded, its dump
// made and its lists built on a thread of their own, so a big listing leaves the event thread free
// (the countdown keeps ticking); the listener itself runs on the event thread with what they made.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "platform/json/json.h"
#include "platform/native/line_block.h"
#include "platform/net/http_client.h"
#include "platform/runtime/lifetime.h"
#include "platform/runtime/result.h"
#include "shop/listing_lists.h"

namespace drn {

class WorkerPool;

// A day's listing is under 2 MB; a body past this bound is abandoned as it arrives.
inline constexpr int64_t kListingBodyLimitBytes = int64_t(32) << 20;
// Whole request, redirects included: a 2 MB listing still arrives over a link of about 20 KB/s.
inline constexpr long kListingDeadlineMs = 120000;

// The address asked for: the origin, then the path and the query exactly as they stand.
std::string listingAddress(const std::string& origin);

// Sends the listing request (its address, the token, the body's bound and the deadline) as every
// part that asks for the listing sends it; `received` runs on the event thread.
void requestListing(HttpClient& http, const Settings& settings,
                    std::function<void(const HttpResponse&)> received);

class ListingClient {
 public:
  explicit ListingClient(AppContext& ctx);
  // Waits for a decode under way; its result is dropped.
  ~ListingClient();
  ListingClient(const ListingClient&) = delete;
  ListingClient& operator=(const ListingClient&) = delete;

  // Sends the request; `handOver` runs after `apiCall` has filled the listing lists.
  void send(std::function<void()> handOver);

 private:
  // On the event thread: a failure goes to `apiCall` at once, a body to the decoder first.
  void received(const HttpResponse& event, const std::function<void()>& handOver);

  AppContext& ctx_;
  std::unique_ptr<WorkerPool> decoder_;
  // The response's and the decoded tree's deliveries are bound through it: quiet once the client
  // is gone.
  Lifetime life_;
};

// What the listing's arrival makes of a decoded body before the event thread takes it: the check
// that the lists can be built, the dump's lines and the five lists. Any thread may make it.
struct PreparedListing {
  json::DecodeResult decoded;
  json::List urls;      // the `data` list, when there is one
  std::string problem;  // why the lists cannot be built; empty when they can
  LineBlock dump;
  ListingLists lists;
};
PreparedListing prepareListing(json::DecodeResult decoded);

// Checks the response and its decoded body (`decoded` is empty for a failed transfer), fills
// `cata`, `urls` and the five lists and writes the dump. Done when the lists were built; else
// what was wrong (Network: no answer; Refused: an error status or a body past its bound;
// Malformed: a body the lists cannot be built from), which it has reported with the alert.
Result<Done> apiCall(AppContext& ctx, const HttpResponse& event, const json::DecodeResult& decoded);
// The same with the body prepared beforehand (off the event thread); empty for a failed transfer.
Result<Done> apiCall(AppContext& ctx, const HttpResponse& event, PreparedListing&& prepared);

}  // namespace drn
