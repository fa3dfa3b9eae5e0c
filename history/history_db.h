#pragma once
// The shop's history and the wish list: one SQLite file in the documents directory, in WAL mode
// with a busy timeout, so the app and `drenlowe --check` may use it at the same time. Every
// listing is written in one transaction: a kill at any moment leaves the file as it was before
// the listing or with all of it.
//
// Schema (version 1, in PRAGMA user_version):
//   listings(id, arrived_at_ms, utc_day, fingerprint)  UNIQUE(utc_day, fingerprint)
//   items(id, identity UNIQUE, item_id, name, type)      the latest id, name and type seen
//   entries(listing, position, item, name, type, price, picture)  one per entry of a listing;
//                                                        price as it arrived, number or text
//   wishes(identity, wished_at_ms)
//
// Bounds: listings older than kKeepDays are dropped at the next record (with the items seen only
// in them and not wished), and at most kMaxListingsPerDay different listings are kept a UTC day.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/listing_record.h"

namespace drn {

inline constexpr const char* kHistoryFileName = "history.sqlite3";

struct HistoryItem {
  std::string identity;
  std::optional<std::string> itemId, name, type;
  std::optional<ListedPrice> price;  // at its last listing
  int64_t daysSeen = 0, listingsSeen = 0;
  std::string firstSeen, lastSeen;  // UTC dates, YYYY-MM-DD
};

// Per entry of a listing, in the record's order.
struct ListingMarks {
  std::vector<int> positions;
  std::vector<bool> wished;
  std::vector<bool> isNew;  // not seen on any earlier UTC day
};

class HistoryDb {
 public:
  static constexpr int kSchemaVersion = 1;
  static constexpr int kKeepDays = 3 * 366;
  static constexpr int kMaxListingsPerDay = 24;
  static constexpr int kBusyTimeoutMs = 10000;

  struct Opened {
    std::unique_ptr<HistoryDb> db;  // null when the history is off
    // One line for the log when something was worth saying (a file moved aside, a newer file,
    // a file that could not be opened); empty otherwise.
    std::string notice;
  };
  // `create`: start a new file when there is none (the read-only commands pass false and get no
  // db, with no notice, when there is no file). A file that is no database or fails its check is
  // renamed aside as PATH.corrupt-<UTC time> and a new one is started; a file of a newer schema
  // is left alone.
  static Opened open(const std::string& path, bool create, int64_t nowMs);
  ~HistoryDb();
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;

  // Records the listing unless the same one is recorded already for its UTC day. `value`: whether
  // it was written. `beforeCommit` runs inside the transaction, once everything is written.
  struct Recorded {
    bool written = false;
    std::string error;
  };
  Recorded record(const ListingEntries& listing, const std::function<void()>& beforeCommit = {});
  Recorded record(const ListingRecord& listing, const std::function<void()>& beforeCommit = {});

  // The marks of the listing's entries (wished, new on the listing's day).
  ListingMarks marks(const ListingIdentities& listing);
  ListingMarks marks(const ListingRecord& listing);

  // Every item recorded, most recently seen first. Empty with `error` set on failure.
  std::vector<HistoryItem> items(std::string* error = nullptr);

  // Identities of the recorded items whose id or latest name is exactly `nameOrId`.
  std::vector<std::string> find(const std::string& nameOrId);
  bool setWish(const std::string& identity, bool wished, int64_t nowMs);
  bool isWished(const std::string& identity);
  // The names of the wished items (the identity's name when the item is no longer recorded), in
  // the order they were wished, with their identities.
  std::vector<std::pair<std::string, std::string>> wishes();

 private:
  explicit HistoryDb(sqlite3* db) : db_(db) {}
  bool exec(const char* sql);
  bool createSchema();
  void dropOld(int64_t nowMs);

  sqlite3* db_;
};

}  // namespace drn
