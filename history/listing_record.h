#pragma once
// What the history keeps of one listing that arrived: when, and for each entry its position, the
// item's identity and the fields as they came.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace drn {

// A price as it arrived: a number stays a number, text stays text.
struct ListedPrice {
  bool isNumber = false;
  double number = 0;
  std::string text;
};

struct ListedEntry {
  int position = 0;  // 1-based, as in the listing
  // `item.id` where the listing gives one ("id:" before it), otherwise the name and the type
  // ("nt:" before them, a unit separator between them).
  std::string identity;
  std::optional<std::string> itemId, name, type, picture;
  std::optional<ListedPrice> price;
};

struct ListingRecord {
  int64_t arrivedAtMs = 0;  // UTC
  std::vector<ListedEntry> entries;
};

// A listing's entries given one at a time, in their order, as often as asked: a long listing's
// entries need not all be held at once to be written.
struct ListingEntries {
  int64_t arrivedAtMs = 0;  // UTC
  std::function<void(const std::function<void(const ListedEntry&)>&)> forEach;
};
ListingEntries entriesOf(const ListingRecord& record);

// What is asked of a listing once it is written: which item stands at each position.
struct ListedIdentity {
  int position = 0;
  std::string identity;
};
struct ListingIdentities {
  int64_t arrivedAtMs = 0;  // UTC
  std::vector<ListedIdentity> entries;
};
ListingIdentities identitiesOf(const ListingEntries& listing);

// The identity of an item with these fields; empty when it has none of them.
std::string itemIdentity(const std::optional<std::string>& itemId,
                         const std::optional<std::string>& name,
                         const std::optional<std::string>& type);

// The entries of the listing's `data` list (`urls`), in their order. An entry that is no record,
// or has neither an id nor a name, is left out: nothing could name it again.
ListingRecord listingRecordOf(const json::List& urls, int64_t arrivedAtMs);
// The same entries one at a time, made afresh at each pass; `urls` must outlive the result.
ListingEntries listingEntriesOf(const json::List& urls, int64_t arrivedAtMs);

// "YYYY-MM-DD" of a UTC instant.
std::string utcDay(int64_t epochMs);

}  // namespace drn
