#include "history/listing_record.h"

#include <ctime>

namespace drn {
namespace {

const json::Value* memberOf(const json::Value* record, const char* key) {
  return record ? record->path({key}) : nullptr;
}

std::optional<std::string> textOf(const json::Value* v) {
  if (v && v->isText()) return std::string(*v->text());
  return std::nullopt;
}

// An id may come as a number too; it names the item all the same.
std::optional<std::string> idOf(const json::Value* v) {
  if (v && v->isNumber()) return json::numberText(std::get<double>(v->v));
  return textOf(v);
}

std::optional<ListedPrice> priceOf(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->isNumber()) return ListedPrice{true, std::get<double>(v->v), {}};
  if (v->isText()) return ListedPrice{false, 0, std::string(*v->text())};
  return std::nullopt;
}

}  // namespace

std::string itemIdentity(const std::optional<std::string>& itemId,
                         const std::optional<std::string>& name,
                         const std::optional<std::string>& type) {
  if (itemId && !itemId->empty()) return "id:" + *itemId;
  if (!name) return {};
  return "nt:" + *name + '\x1f' + type.value_or("");
}

ListingRecord listingRecordOf(const json::List& urls, int64_t arrivedAtMs) {
  ListingRecord record;
  record.arrivedAtMs = arrivedAtMs;
  record.entries.reserve(urls.size());
  for (size_t k = 1; k <= urls.size(); ++k) {
    const json::Value* entry = urls.at(k);
    if (!entry || !entry->isRecord()) continue;
    const json::Value* item = memberOf(entry, "item");
    ListedEntry e;
    e.position = static_cast<int>(k);
    e.itemId = idOf(memberOf(item, "id"));
    e.name = textOf(memberOf(item, "name"));
    e.type = textOf(memberOf(item, "type"));
    e.picture = textOf(memberOf(memberOf(item, "images"), "background"));
    e.price = priceOf(memberOf(memberOf(entry, "store"), "cost"));
    e.identity = itemIdentity(e.itemId, e.name, e.type);
    if (e.identity.empty()) continue;
    record.entries.push_back(std::move(e));
  }
  return record;
}

std::string utcDay(int64_t epochMs) {
  const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

}  // namespace drn
