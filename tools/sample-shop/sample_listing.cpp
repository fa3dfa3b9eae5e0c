/*
 * Holds a fixed table of items and writes it out as the listing's JSON. The table is built once
 * and shared; an item's place in it, counted from 1, is its number in the picture addresses and
 * decides its featured and new flags. The shop looks pictures up by that same number, so
 * reordering rows changes which picture an item gets.
 */
#include "tools/sample-shop/sample_listing.h"

namespace drn::shop {
namespace {

std::vector<SampleItem> makeItems() {
  // Every third item has no featured picture; item 7's price arrives as text.
  struct Row {
    const char* id;
    const char* name;
    const char* type;
    const char* rarity;
    const char* cost;
  };
  // The cost is JSON source, pasted into the document unquoted: 1500 becomes a number, while item
  // 7 carries its own quotes and becomes the string "1,500".
  const Row rows[] = {
      {"CID_701_Starfall", "Starfall Ranger", "Outfit", "epic", "1500"},
      {"EID_214_Moonwalk", "Lunar Shuffle", "Emote", "rare", "500"},
      {"Pickaxe_330_Ember", "Ember Cleaver", "Pickaxe", "uncommon", "800"},
      {"Glider_118_Kite", "Paper Kite", "Glider", "rare", "800"},
      {"BID_402_Satchel", "Rover Satchel", "Back Bling", "uncommon", "200"},
      {"Wrap_077_Circuit", "Circuit Board", "Wrap", "rare", "500"},
      {"CID_702_Nightjar", "Nightjar", "Outfit", "legendary", "\"1,500\""},
      {"EID_215_Victory", "Victory Lap", "Emote", "uncommon", "200"},
      {"Pickaxe_331_Frost", "Frostbite Pick", "Pickaxe", "epic", "1200"},
      {"Glider_119_Comet", "Comet Tail", "Glider", "epic", "1200"},
      {"BID_403_Lantern", "Hollow Lantern", "Back Bling", "rare", "500"},
      {"Wrap_078_Camo", "Tundra Camo", "Wrap", "uncommon", "300"},
      {"CID_703_Tidecaller", "Tidecaller", "Outfit", "epic", "1500"},
      {"EID_216_Drumroll", "Drumroll", "Emote", "rare", "500"},
      {"Pickaxe_332_Anchor", "Rusty Anchor", "Pickaxe", "rare", "800"},
      {"Glider_120_Raft", "Cloud Raft", "Glider", "uncommon", "500"},
      {"BID_404_Shell", "Spiral Shell", "Back Bling", "epic", "800"},
      {"Wrap_079_Neon", "Neon Drip", "Wrap", "epic", "700"},
      {"CID_704_Quartz", "Quartz Knight", "Outfit", "legendary", "2000"},
      {"EID_217_Shrug", "Big Shrug", "Emote", "uncommon", "200"},
      {"Pickaxe_333_Leaf", "Leaf Sickle", "Pickaxe", "uncommon", "500"},
      {"Glider_121_Owl", "Night Owl", "Glider", "legendary", "1500"},
      {"BID_405_Banner", "Guild Banner", "Back Bling", "rare", "400"},
      {"Wrap_080_Lava", "Lava Lamp", "Wrap", "rare", "500"},
  };
  std::vector<SampleItem> items;
  int n = 0;
  for (const Row& row : rows) {
    ++n;
    // n counts from 1, so items 3, 6, 9 and so on have no featured picture.
    items.push_back({row.id, row.name, row.type, row.rarity, row.cost, n % 3 != 0});
  }
  return items;
}

// Does no escaping, so the text must hold no quotes, backslashes or control characters. The
// table's entries and the picture addresses meet this.
std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Changes ASCII letters only, independent of the locale: "Back Bling" becomes "back bling".
std::string lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

const std::vector<SampleItem>& sampleItems() {
  // Initialised on first use, once even when threads race; the returned reference stays valid
  // until the program exits.
  static const std::vector<SampleItem> items = makeItems();
  return items;
}

std::string sampleListingJson(const std::string& origin) {
  std::string json = "{\"status\":200,\"data\":[";
  int n = 0;
  for (const SampleItem& item : sampleItems()) {
    ++n;
    const std::string images = origin + "/images/" + std::to_string(n) + "/";
    // The first six items are flagged as featured. This is separate from having a featured
    // picture: items 3 and 6 are flagged but carry null for it.
    const bool featuredSlot = n <= 6;
    if (n > 1) json += ",";
    // The offer id is derived from the item id, so it is as unique as that. The new flag falls on
    // items 1, 5, 9 and so on, where n % 4 is 1.
    json += "{\"mainId\":" + quoted(item.id) + ",\"displayName\":" + quoted(item.name) +
            ",\"displayType\":" + quoted(item.type) +
            ",\"mainType\":" + quoted(lowercase(item.type)) +
            ",\"offerId\":" + quoted("v2:/offer-" + item.id) +
            ",\"item\":{\"id\":" + quoted(item.id) + ",\"name\":" + quoted(item.name) +
            ",\"description\":" + quoted(item.type + " from the sample shop.") +
            ",\"type\":" + quoted(item.type) + ",\"rarity\":" + quoted(item.rarity) +
            ",\"images\":{\"background\":" + quoted(images + "background.png") +
            ",\"fbackground\":" + (item.hasFeatured ? quoted(images + "featured.png") : "null") +
            ",\"icon\":" + quoted(images + "icon.png") + "}" +
            ",\"added\":{\"date\":\"2024-03-01\",\"version\":\"28.00\"}}" +
            ",\"store\":{\"cost\":" + item.cost +
            ",\"isFeatured\":" + (featuredSlot ? "true" : "false") +
            ",\"isRefundable\":true,\"isNew\":" + (n % 4 == 1 ? "true" : "false") + "}}";
  }
  json += "]}";
  return json;
}

}  // namespace drn::shop
