// What the shop's history costs: a year of daily listings of 200 items, generated, recorded into
// a fresh database one listing a day, as the app records them off its event thread. Prints the
// file's size at the end (the database with its WAL folded in) and the time one listing's record
// takes (the transaction, then the marks the tiles need).
//   bench_history_year [DIR] [DAYS] [ITEMS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "history/history_db.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pool of items a few times a day's size: most days repeat many of them, as shops do.
struct Pool {
  struct Item {
    std::string id, name, type, picture;
    int cost;
  };
  std::vector<Item> items;
  explicit Pool(int count, std::mt19937& random) {
    const char* types[] = {"Outfit", "Emote", "Pickaxe", "Glider", "Back Bling", "Wrap"};
    const char* words[] = {"Starfall", "Lunar", "Ember", "Paper",  "Rover",  "Circuit", "Night",
                           "Victory",  "Frost", "Comet", "Hollow", "Tundra", "Tide",    "Drum"};
    for (int k = 0; k < count; ++k) {
      Item item;
      item.type = types[random() % 6];
      item.name = std::string(words[random() % 14]) + " " + words[random() % 14];
      item.id = "ID_" + std::to_string(100000 + k) + "_" + item.name.substr(0, 6);
      item.picture = "https://media.example-shop-cdn.com/images/" + item.id + "/background.png";
      item.cost = 100 * static_cast<int>(1 + random() % 20);
      items.push_back(std::move(item));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? argv[1] : fs::temp_directory_path() / "drn-history-year";
  const int days = argc > 2 ? std::atoi(argv[2]) : 365;
  const int perDay = argc > 3 ? std::atoi(argv[3]) : 200;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "history.sqlite3").string();

  std::mt19937 random(22);
  const Pool pool(perDay * 5, random);
  const int64_t start = 1735732800000;  // 2025-01-01 12:00 UTC
  std::vector<double> recordMs, marksMs;
  for (int day = 0; day < days; ++day) {
    drn::ListingRecord listing;
    listing.arrivedAtMs = start + int64_t(day) * 86400000;
    std::vector<int> picks(pool.items.size());
    for (size_t k = 0; k < picks.size(); ++k) picks[k] = static_cast<int>(k);
    std::shuffle(picks.begin(), picks.end(), random);
    for (int k = 0; k < perDay; ++k) {
      const Pool::Item& item = pool.items[picks[k]];
      listing.entries.push_back({k + 1, "id:" + item.id, item.id, item.name, item.type,
                                 item.picture, drn::ListedPrice{true, double(item.cost), {}}});
    }
    // As the app does: the file is opened for each launch (once a day here).
    auto opened = drn::HistoryDb::open(path, true, listing.arrivedAtMs);
    if (!opened.db) {
      std::fprintf(stderr, "%s\n", opened.notice.c_str());
      return 1;
    }
    auto t0 = Clock::now();
    if (!opened.db->record(listing).written) return 1;
    recordMs.push_back(msSince(t0));
    t0 = Clock::now();
    opened.db->marks(listing);
    marksMs.push_back(msSince(t0));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  uintmax_t bytes = 0;
  for (const char* suffix : {"", "-wal", "-shm"})
    if (fs::exists(path + suffix)) bytes += fs::file_size(path + suffix);
  std::printf("history: %d listings of %d items: %ju bytes (%.1f MiB)\n", days, perDay, bytes,
              double(bytes) / (1 << 20));
  std::printf("record: median %.2f ms, worst %.2f ms; marks: median %.2f ms, worst %.2f ms\n",
              median(recordMs), worst(recordMs), median(marksMs), worst(marksMs));
  return 0;
}
