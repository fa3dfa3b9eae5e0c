#pragma once
// Listings made to order for the history's tests, and a look into the real database file.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "history/history_db.h"

namespace drn::test {

struct ListedItem {
  std::string id;  // empty: the entry has no item.id
  std::string name, type;
  std::string cost;  // JSON as it stands: 800 or "1,500"
};

inline std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A listing body for SampleShop::setListingOverride; every picture is one the shop serves.
inline std::string listingJson(const std::vector<ListedItem>& items) {
  std::string json = R"({"data":[)";
  for (size_t k = 0; k < items.size(); ++k) {
    const ListedItem& i = items[k];
    if (k) json += ",";
    json += R"({"item":{)";
    if (!i.id.empty()) json += R"("id":")" + i.id + R"(",)";
    json += R"("name":")" + escaped(i.name) + R"(","type":")" + i.type +
            R"(","images":{"background":"{{origin}}/images/)" + std::to_string(k % 24 + 1) +
            R"(/background.png"}},"store":{"cost":)" + i.cost + "}}";
  }
  return json + "]}";
}

inline std::string historyFile(const std::string& documentsDir) {
  return documentsDir + "/" + kHistoryFileName;
}

// One number from the file, read with a connection of the test's own.
inline long long queryNumber(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  long long value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      value = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return value;
}

}  // namespace drn::test
