/*
 * Asks the shop for its listing and turns the answer into application state. A failed transfer
 * goes straight to the last apiCall, while a body is first decoded, checked, dumped and split into
 * lists on a worker thread, then posted back to the event loop for that same apiCall to store. The
 * worker's task touches no application state: it fills a PreparedListing that the event thread
 * takes over afterwards. The caller's handOver runs only after a success.
 */
#include "shop/listing_client.h"

#include "history/shop_history.h"
#include "platform/native/native.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/worker_pool.h"
#include "shop/listing_lists.h"
#include "shop/response_dump.h"

namespace drn {
namespace {

void reportFailure(AppContext& ctx) {
  ctx.p.native.showAlert("Check your internet connection", "Please check your internet connection.",
                         {"OK"});
}

// The problem, with what else is known of it in brackets: the HTTP status when it was not a
// success (a wrong token reads as 401, not as the body the shop sent with it) and the decoder's
// own words.
std::string listingProblem(const std::string& problem, long status, const std::string& detail) {
  std::string known;
  // A status of 0 or less is left out, as a success is. With status 401 and detail "x" the
  // brackets hold "HTTP status 401; x"; with 200 and no detail there are no brackets.
  if (status > 0 && (status < 200 || status > 299)) known = "HTTP status " + std::to_string(status);
  if (!detail.empty()) known += (known.empty() ? "" : "; ") + detail;
  return problem + (known.empty() ? "" : " (" + known + ")");
}

std::string listingErrorLine(const std::string& problem, long status, const std::string& detail) {
  return "Listing error: " + listingProblem(problem, status, detail);
}

}  // namespace

std::string listingAddress(const std::string& origin) {
  return origin + "/api/shop/" + "?lang={{lang}}";
}

void requestListing(HttpClient& http, const Settings& settings,
                    std::function<void(const HttpResponse&)> received) {
  http.get(listingAddress(settings.shopOrigin), {{"Authorization", settings.shopToken}},
           std::move(received), {kListingBodyLimitBytes, kListingDeadlineMs});
}

ListingClient::ListingClient(AppContext& ctx) : ctx_(ctx), life_(ctx.p.loop) {}

// Defined here because the header only declares WorkerPool, and the unique_ptr needs the complete
// type to delete it. Members are destroyed in reverse order, so life_ silences the deliveries
// before decoder_ goes.
ListingClient::~ListingClient() = default;

void ListingClient::send(std::function<void()> handOver) {
  requestListing(ctx_.p.http, ctx_.s.settings,
                 life_.bind([this, handOver = std::move(handOver)](const HttpResponse& event) {
                   received(event, handOver);
                 }));
}

void ListingClient::received(const HttpResponse& event, const std::function<void()>& handOver) {
  if (event.isError) {
    // apiCall returns an error here before it reads the empty PreparedListing, so handOver does
    // not run.
    if (apiCall(ctx_, event, PreparedListing{}) && handOver) handOver();
    return;
  }
  if (!decoder_) decoder_ = std::make_unique<WorkerPool>(1, "drn-listing");
  // The listener gets the response without its body, which only the decoder needs.
  HttpResponse head{event.isError, event.bodyTooLarge, event.status, {}, event.errorMessage};
  auto handle = [&ctx = ctx_, handOver](const HttpResponse& response, PreparedListing& prepared) {
    if (apiCall(ctx, response, std::move(prepared)) && handOver) handOver();
  };
  // Shared by the task, which fills it, and the posted closure, which reads it only after that;
  // copying the closure copies just the pointer.
  auto prepared = std::make_shared<PreparedListing>();
  std::string body = json::paddedCopy(event.body);
  decoder_->submit([&loop = ctx_.p.loop, deliver = life_.bind(std::move(handle)),
                    head = std::move(head), body = std::move(body), prepared]() mutable {
    *prepared = prepareListing(json::decode(body));
    // Frees the buffer before the result waits its turn in the loop; clear() could keep the whole
    // body's capacity.
    std::string().swap(body);
    loop.post([deliver, head, prepared] { deliver(head, *prepared); });
  });
}

PreparedListing prepareListing(json::DecodeResult decoded) {
  PreparedListing out;
  out.decoded = std::move(decoded);
  // A body the lists cannot be built from is reported as the failure it is, not left to crash
  // the steps after the hand-over.
  const json::Value* data = nullptr;
  // The checks go from the outside in, and the last one sets `data` while testing it, so an empty
  // `problem` means `data` points at a list. {"data": 5} fails as having no data list; {"data":
  // []} passes and gives five empty lists.
  const json::ValuePtr& value = out.decoded.value;
  if (!value)
    out.problem = "the response is not JSON";
  else if (!value->isRecord())
    out.problem = "the response is not an object";
  else if (!(data = value->record()->find("data")) || !data->isList())
    out.problem = "the response has no data list";
  if (!out.problem.empty()) return out;
  out.urls = *data->list();
  dumpValue(*value, [&out](const std::string& line) { out.dump.add(line); });
  out.lists = listingListsOf(out.urls);
  return out;
}

Result<Done> apiCall(AppContext& ctx, const HttpResponse& event,
                     const json::DecodeResult& decoded) {
  return apiCall(ctx, event, event.isError ? PreparedListing{} : prepareListing(decoded));
}

// The failure checks all come before the first write to ctx.s, so a failed listing leaves the
// previous tree, urls and lists in place. On success the contents of `prepared` are moved out, and
// the caller must not use them again.
Result<Done> apiCall(AppContext& ctx, const HttpResponse& event, PreparedListing&& prepared) {
  Native& native = ctx.p.native;
  // A body past its bound is no connection failure: it is refused as a listing.
  if (event.isError && event.bodyTooLarge) {
    native.print(listingErrorLine(event.errorMessage, event.status, ""));
    reportFailure(ctx);
    return Error{ErrorKind::Refused, event.errorMessage};
  }
  if (event.isError) {
    native.print("Error!");
    reportFailure(ctx);
    if (event.status >= 400)
      return Error{ErrorKind::Refused, "HTTP status " + std::to_string(event.status)};
    return Error{ErrorKind::Network, event.errorMessage};
  }
  if (!prepared.problem.empty()) {
    const std::string what = listingProblem(prepared.problem, event.status, prepared.decoded.error);
    native.print("Listing error: " + what);
    reportFailure(ctx);
    return Error{ErrorKind::Malformed, what};
  }
  AppState& s = ctx.s;
  s.cata = std::move(prepared.decoded.value);
  s.urls = prepared.urls;
  native.printAll(std::move(prepared.dump));
  takeListingLists(s, std::move(prepared.lists));
  // Reads the tree from `s`, since `prepared` has already given it up.
  if (s.history) s.history->recordListing(s.cata, s.urls, ctx.p.utc.epochMs());
  return Done{};
}

}  // namespace drn
