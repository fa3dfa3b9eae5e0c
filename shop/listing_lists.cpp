/*
 * Turns the listing's entries into five parallel lists, one push per list for each entry, so that
 * an index means the same entry in all of them. Building reads only the tree and returns a
 * separate ListingLists; takeListingLists then moves the result into the state.
 */
#include "shop/listing_lists.h"

#include "platform/json/fields.h"

namespace drn {
namespace {

using json::memberOf;
using json::textOf;

// Text, numbers and booleans become a FieldValue, and a number keeps its double beside its text.
// Null, records and lists give a hole.
std::optional<FieldValue> fieldOf(const json::Value* v) {
  if (!v) return std::nullopt;
  if (const auto s = v->text()) return FieldValue{std::string(*s), false, 0};
  if (const auto d = v->number()) return FieldValue{json::numberText(*d), true, *d};
  if (const auto b = v->boolean()) return FieldValue{*b ? "true" : "false", false, 0};
  return std::nullopt;
}

}  // namespace

ListingLists listingListsOf(const json::List& urls) {
  ListingLists out;
  const size_t count = urls.size();
  for (auto* list : {&out.tableImageBackground.entries, &out.tableFeaturedBackground.entries})
    list->reserve(count);
  for (auto* list : {&out.tableName.entries, &out.tableVBucks.entries, &out.tableType.entries})
    list->reserve(count);
  for (const json::Value* entry : urls) {
    // An entry that is no record is treated as missing rather than skipped: its lookups find
    // nothing and it still pushes five holes, which keeps later entries at their own positions.
    if (entry && !entry->isRecord()) entry = nullptr;
    // Each record on the way is looked up once for all the fields below it.
    const json::Value* item = memberOf(entry, "item");
    const json::Value* images = memberOf(item, "images");
    out.tableImageBackground.push(textOf(memberOf(images, "background")));
    out.tableFeaturedBackground.push(textOf(memberOf(images, "fbackground")));
    out.tableName.push(fieldOf(memberOf(item, "name")));
    out.tableVBucks.push(fieldOf(memberOf(memberOf(entry, "store"), "cost")));
    out.tableType.push(fieldOf(memberOf(item, "type")));
  }
  return out;
}

void takeListingLists(AppState& s, ListingLists&& lists) {
  s.tableImageBackground = std::move(lists.tableImageBackground);
  s.tableFeaturedBackground = std::move(lists.tableFeaturedBackground);
  s.tableName = std::move(lists.tableName);
  s.tableVBucks = std::move(lists.tableVBucks);
  s.tableType = std::move(lists.tableType);
}

void fillListingLists(AppState& s) {
  takeListingLists(s, listingListsOf(s.urls));
}

}  // namespace drn
