#pragma once
// The day's sample listing: 24 items shaped like a real shop API's entries, with picture
// addresses that point back at the shop.
#include <optional>
#include <string>
#include <vector>

namespace drn::shop {

struct SampleItem {
  std::string id;
  std::string name;
  std::string type;
  std::string rarity;
  std::string cost;  // JSON text: a number, or a quoted price for the one item that has text
  bool hasFeatured = true;
};

const std::vector<SampleItem>& sampleItems();

// The listing document, picture addresses under `origin`.
std::string sampleListingJson(const std::string& origin);

}  // namespace drn::shop
