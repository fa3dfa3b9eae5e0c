/*
 * Turns the decoded entries of a listing into ListedEntry values and works out the identity by
 * which an item is known again. The held record and the entries made afresh at each pass both come
 * from forEachListedEntry, so they leave out the same entries and number the rest alike.
 * identitiesOf makes one full pass over its source and keeps only position and identity.
 */
#include "history/listing_record.h"

#include <ctime>

#include "platform/json/fields.h"

namespace drn {
namespace {

using json::memberOf;
using json::textOf;

// An id may come as a number too; it names the item all the same.
std::optional<std::string> idOf(const json::Value* v) {
  if (!v) return std::nullopt;
  if (const auto d = v->number()) return json::numberText(*d);
  return textOf(v);
}

// A value that is neither number nor text gives no price, the same as a missing one.
std::optional<ListedPrice> priceOf(const json::Value* v) {
  if (!v) return std::nullopt;
  if (const auto d = v->number()) return ListedPrice{true, *d, {}};
  if (const auto t = v->text()) return ListedPrice{false, 0, std::string(*t)};
  return std::nullopt;
}

}  // namespace

std::string itemIdentity(const std::optional<std::string>& itemId,
                         const std::optional<std::string>& name,
                         const std::optional<std::string>& type) {
  // An empty id counts as none and falls through to the name.
  if (itemId && !itemId->empty()) return "id:" + *itemId;
  if (!name) return {};
  return "nt:" + *name + '\x1f' + type.value_or("");
}

namespace {

void forEachListedEntry(const json::List& urls, const std::function<void(const ListedEntry&)>& fn) {
  size_t k = 0;
  // One entry is reused for the whole pass, so each field must be set every time round, and `fn`
  // must copy what it wants to keep.
  ListedEntry e;
  for (const json::Value* entry : urls) {
    // Counted before anything is skipped: if the second of three entries is no record, the others
    // keep positions 1 and 3.
    ++k;
    if (!entry || !entry->isRecord()) continue;
    const json::Value* item = memberOf(entry, "item");
    e.position = static_cast<int>(k);
    e.itemId = idOf(memberOf(item, "id"));
    e.name = textOf(memberOf(item, "name"));
    e.type = textOf(memberOf(item, "type"));
    e.picture = textOf(memberOf(memberOf(item, "images"), "background"));
    e.price = priceOf(memberOf(memberOf(entry, "store"), "cost"));
    e.identity = itemIdentity(e.itemId, e.name, e.type);
    if (e.identity.empty()) continue;
    fn(e);
  }
}

}  // namespace

ListingRecord listingRecordOf(const json::List& urls, int64_t arrivedAtMs) {
  ListingRecord record;
  record.arrivedAtMs = arrivedAtMs;
  record.entries.reserve(urls.size());
  forEachListedEntry(urls, [&record](const ListedEntry& e) { record.entries.push_back(e); });
  return record;
}

ListingEntries listingEntriesOf(const json::List& urls, int64_t arrivedAtMs) {
  return {arrivedAtMs, [urls](const std::function<void(const ListedEntry&)>& fn) {
            forEachListedEntry(urls, fn);
          }};
}

ListingEntries entriesOf(const ListingRecord& record) {
  // Holds the record by reference, so the result must not outlive it.
  return {record.arrivedAtMs, [&record](const std::function<void(const ListedEntry&)>& fn) {
            for (const ListedEntry& e : record.entries) fn(e);
          }};
}

ListingIdentities identitiesOf(const ListingEntries& listing) {
  ListingIdentities out;
  out.arrivedAtMs = listing.arrivedAtMs;
  listing.forEach([&out](const ListedEntry& e) {
    out.entries.push_back({e.position, e.identity});
  });
  return out;
}

std::string utcDay(int64_t epochMs) {
  // Whole seconds are enough for the date: 86399999 ms becomes 86399 s, still 1970-01-01, and
  // 86400000 ms is the first of 1970-01-02.
  const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

}  // namespace drn
