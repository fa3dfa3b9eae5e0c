#pragma once
// Spreads the listing over the five parallel lists: position k of each list belongs to the k-th
// entry, with a hole wherever that entry lacks the field or holds null there.
#include "context/app_state.h"

namespace drn {

struct ListingLists {
  HoleyList<std::string> tableImageBackground;
  HoleyList<std::string> tableFeaturedBackground;
  HoleyList<FieldValue> tableName;
  HoleyList<FieldValue> tableVBucks;
  HoleyList<FieldValue> tableType;
};

// The five lists of a listing; reads the tree only, so any thread may make them.
ListingLists listingListsOf(const json::List& urls);

// Replaces the five lists of `s` by `lists`.
void takeListingLists(AppState& s, ListingLists&& lists);

// Reads `s.urls`; replaces the five lists.
void fillListingLists(AppState& s);

}  // namespace drn
