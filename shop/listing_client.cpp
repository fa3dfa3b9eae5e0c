#include "shop/listing_client.h"

#include "platform/native/native.h"
#include "shop/response_dump.h"

namespace drn {
namespace {

void reportFailure(AppContext& ctx) {
  ctx.p.native.showAlert("Check your internet connection", "Please check your internet connection.",
                         {"OK"});
}

std::optional<std::string> textAt(const json::Value* entry,
                                  std::initializer_list<const char*> path) {
  const json::Value* v = entry ? entry->path(path) : nullptr;
  if (v && v->isText()) return *v->text();
  return std::nullopt;
}

std::optional<FieldValue> fieldAt(const json::Value* entry,
                                  std::initializer_list<const char*> path) {
  const json::Value* v = entry ? entry->path(path) : nullptr;
  if (!v) return std::nullopt;
  if (const auto* s = v->text()) return FieldValue{*s, false, 0};
  if (const auto* d = std::get_if<double>(&v->v)) return FieldValue{json::numberText(*d), true, *d};
  if (const auto* b = std::get_if<bool>(&v->v)) return FieldValue{*b ? "true" : "false", false, 0};
  return std::nullopt;
}

void fillLists(AppState& s) {
  s.tableImageBackground.clear();
  s.tableFeaturedBackground.clear();
  s.tableName.clear();
  s.tableVBucks.clear();
  s.tableType.clear();
  for (size_t k = 1; k <= s.urls->size(); ++k) {
    const json::Value* entry = s.urls->at(k);
    if (entry && !entry->isRecord()) entry = nullptr;
    s.tableImageBackground.push(textAt(entry, {"item", "images", "background"}));
    s.tableFeaturedBackground.push(textAt(entry, {"item", "images", "fbackground"}));
    s.tableName.push(fieldAt(entry, {"item", "name"}));
    s.tableVBucks.push(fieldAt(entry, {"store", "cost"}));
    s.tableType.push(fieldAt(entry, {"item", "type"}));
  }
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
                 });
}

bool apiCall(AppContext& ctx, const HttpResponse& event) {
  Native& native = ctx.p.native;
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
  fillLists(s);
  return true;
}

}  // namespace drn
