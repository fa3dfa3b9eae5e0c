#pragma once
// Spreads the listing over the five parallel lists: position k of each list belongs to the k-th
// entry, with a hole wherever that entry lacks the field or holds null there.
#include "context/app_state.h"

namespace drn {

// Reads `s.urls`; replaces the five lists.
void fillListingLists(AppState& s);

}  // namespace drn
