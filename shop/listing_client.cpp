#include "shop/listing_client.h"

#include "platform/native/native.h"
#include "shop/listing_lists.h"
#include "shop/response_dump.h"

namespace drn {
namespace {

void reportFailure(AppContext& ctx) {
  ctx.p.native.showAlert("Check your internet connection", "Please check your internet connection.",
                         {"OK"});
}

}  // namespace

std::string listingAddress(const std::string& origin) {
  return origin + "/api/shop/" + "?lang={{lang}}";
}

void sendListingRequest(AppContext& ctx, std::function<void()> handOver) {
  ctx.p.http.get(listingAddress(ctx.s.settings.shopOrigin),
                 {{"Authorization", ctx.s.settings.shopToken}},
                 [&ctx, handOver = std::move(handOver)](const HttpResponse& event) {
                   if (apiCall(ctx, event) && handOver) handOver();
                 },
                 {kListingBodyLimitBytes, kListingDeadlineMs});
}

bool apiCall(AppContext& ctx, const HttpResponse& event) {
  Native& native = ctx.p.native;
  // A body past its bound is no connection failure: it is refused as a listing.
  if (event.isError && event.bodyTooLarge) {
    native.print("Listing error: " + event.errorMessage);
    reportFailure(ctx);
    return false;
  }
  if (event.isError) {
    native.print("Error!");
    reportFailure(ctx);
    return false;
  }
  // A body the lists cannot be built from is reported as the failure it is, not left to crash
  // the steps after the hand-over.
  auto decoded = json::decode(event.body);
  const char* problem = nullptr;
  const json::Value* data = nullptr;
  if (!decoded.value)
    problem = "the response is not JSON";
  else if (!decoded.value->isRecord())
    problem = "the response is not an object";
  else if (!(data = decoded.value->record()->find("data")) || !data->isList())
    problem = "the response has no data list";
  if (problem) {
    native.print(std::string("Listing error: ") + problem +
                 (decoded.error.empty() ? "" : " (" + decoded.error + ")"));
    reportFailure(ctx);
    return false;
  }
  AppState& s = ctx.s;
  s.cata = decoded.value;
  s.urls = data->list();
  dumpValue(*s.cata, [&native](const std::string& line) { native.print(line); });
  fillListingLists(s);
  return true;
}

}  // namespace drn
