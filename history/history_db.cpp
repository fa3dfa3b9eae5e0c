/*
 * Keeps the listings, their items and the wish list in one SQLite database. HistoryDb::open checks
 * the file, moves a damaged one aside and creates the tables; a failure there yields a notice and
 * no database. record writes a listing in one transaction, once per day and content, and prunes
 * old ones, while marks, items and find only read. Entries point to listings and items by row id,
 * but wishes hold the identity text, so a wish does not depend on an item row being there.
 */
#include "history/history_db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "history/sqlite_statement.h"

namespace drn {
namespace {

// The version is set in the same transaction as the tables, so 0 means there is no schema yet.
// items holds the latest name and type, entries what each listing said at the time. price has no
// declared type, so SQLite keeps a number or a text as it was bound. record needs UNIQUE(utc_day,
// fingerprint) to turn repeats away.
constexpr const char* kSchema = R"sql(
CREATE TABLE listings(
  id INTEGER PRIMARY KEY,
  arrived_at_ms INTEGER NOT NULL,
  utc_day TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  UNIQUE(utc_day, fingerprint));
CREATE INDEX listings_arrived ON listings(arrived_at_ms);
CREATE TABLE items(
  id INTEGER PRIMARY KEY,
  identity TEXT NOT NULL UNIQUE,
  item_id TEXT,
  name TEXT,
  type TEXT);
CREATE TABLE entries(
  listing INTEGER NOT NULL REFERENCES listings(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  item INTEGER NOT NULL REFERENCES items(id),
  name TEXT,
  type TEXT,
  price,
  picture TEXT,
  PRIMARY KEY(listing, position)) WITHOUT ROWID;
CREATE INDEX entries_item ON entries(item, listing);
CREATE TABLE wishes(
  identity TEXT PRIMARY KEY,
  wished_at_ms INTEGER NOT NULL) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// With lstat a dangling symbolic link counts as existing; the open, which follows no links, then
// refuses it.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The form has no colons or spaces, as it becomes part of a file name: 0 gives "19700101T000000Z".
std::string utcStamp(int64_t epochMs) {
  const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

// FNV-1a over every field of every entry: the same listing gives the same text.
std::string fingerprintOf(const ListingEntries& listing) {
  uint64_t hash = 1469598103934665603ull;
  // One field: the bytes of `head`, then those of `tail`.
  auto mix = [&hash](std::string_view head, std::string_view tail = {}) {
    for (unsigned char c : head) hash = (hash ^ c) * 1099511628211ull;
    for (unsigned char c : tail) hash = (hash ^ c) * 1099511628211ull;
    // Without the end mark the fields "ab", "c" and "a", "bc" would run together into the same
    // hash. UTF-8 text never contains this byte.
    hash = (hash ^ 0xff) * 1099511628211ull;  // a field's end
  };
  // The sign keeps a missing text apart from an empty one.
  auto mixOptional = [&](const std::optional<std::string>& text) {
    if (text)
      mix("+", *text);
    else
      mix("-");
  };
  listing.forEach([&](const ListedEntry& e) {
    mix(std::to_string(e.position));
    mix(e.identity);
    mixOptional(e.name);
    mixOptional(e.type);
    mixOptional(e.picture);
    // The kind of price is hashed too, so a listing whose price changes from a number to the same
    // digits as text counts as a different one.
    if (!e.price)
      mix("-");
    else if (e.price->isNumber)
      mix("n", json::numberText(e.price->number));
    else
      mix("t", e.price->text);
  });
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string lastError(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "out of memory";
}

// The first column of a one-row pragma or query, or nothing when it fails.
std::optional<std::string> scalar(sqlite3* db, const char* sql, int* code = nullptr) {
  SqliteStatement q(db, sql);
  // A statement that could not be prepared is not stepped; its code comes from the connection. A
  // query without rows also gives nothing, with SQLITE_DONE as the code.
  const int rc = q.ok() ? q.step() : sqlite3_errcode(db);
  if (code) *code = rc;
  if (rc != SQLITE_ROW) return std::nullopt;
  return q.text(0);
}

constexpr int kBusyRetryMs = 20;

// The low byte is the primary code; extended codes such as SQLITE_CORRUPT_INDEX carry their detail
// above it.
bool isDamage(int code) {
  return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
}

// Only Damaged lets open move the file aside. Newer and Failed leave it where it is, since its
// data may be whole.
enum class Check { Good, Damaged, Newer, Failed };

// Reads the version and runs the quick integrity check; sets up the connection when it is good.
Check checkFile(sqlite3* db, int& version) {
  sqlite3_busy_timeout(db, HistoryDb::kBusyTimeoutMs);
  int code = SQLITE_OK;
  auto text = scalar(db, "PRAGMA user_version", &code);
  if (!text) return isDamage(code) ? Check::Damaged : Check::Failed;
  version = std::atoi(text->c_str());
  // Leaves before the journal mode is touched, so a newer file stays unchanged. A file just
  // created reads as version 0 and goes on.
  if (version > HistoryDb::kSchemaVersion) return Check::Newer;
  auto verdict = scalar(db, "PRAGMA quick_check", &code);
  if (!verdict) return isDamage(code) ? Check::Damaged : Check::Failed;
  // The check can run without an error code and still report damage in its text, so the text
  // counts as well.
  if (*verdict != "ok") return Check::Damaged;
  // WAL is kept in the file: only its maker switches to it. Another process opening the new
  // file at the same moment makes the switch answer "busy" at once, without the busy timeout,
  // so it is tried again for as long as that timeout.
  auto mode = scalar(db, "PRAGMA journal_mode", &code);
  for (int waited = 0; mode && *mode != "wal" && waited < HistoryDb::kBusyTimeoutMs;
       waited += kBusyRetryMs) {
    mode = scalar(db, "PRAGMA journal_mode = WAL", &code);
    // SQLite answers with the mode in force, so an answer other than "wal" means the switch was
    // refused; trying again would not help, and the test after the loop makes it Failed.
    if (mode || (code & 0xff) != SQLITE_BUSY) break;
    // The loop needs a value that is set but is not "wal" to go round again. If every try is busy,
    // the outcome is Failed, not Damaged.
    mode = std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryMs));
  }
  if (!mode) return isDamage(code) ? Check::Damaged : Check::Failed;
  if (*mode != "wal") return Check::Failed;
  // Both belong to the connection and not to the file, so they are set at each open. Without
  // foreign_keys the ON DELETE CASCADE would not act, and dropOld would leave the entries of
  // deleted listings behind.
  if (sqlite3_exec(db, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON", nullptr, nullptr,
                   nullptr) != SQLITE_OK)
    return Check::Failed;
  return Check::Good;
}

}  // namespace

HistoryDb::Opened HistoryDb::open(const std::string& path, bool create, int64_t nowMs) {
  Opened opened;
  // No file and no leave to create one is not a failure: the caller gets no notice.
  if (!create && !exists(path)) return opened;
  std::string movedAside;
  // A second round follows a damaged file moved aside: it starts a new one.
  for (int round = 0; round < 2; ++round) {
    sqlite3* db = nullptr;
    // The second round may create a file even if the caller did not ask for it, because the one
    // that was there has just been moved away.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW |
                      (create || round > 0 ? SQLITE_OPEN_CREATE : 0);
    // SQLite normally gives a handle even when opening fails; it carries the message and must
    // still be closed.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      opened.notice =
          "history: " + path + " could not be opened (" + lastError(db) + "); the history is off";
      sqlite3_close(db);
      return opened;
    }
    int version = 0;
    switch (checkFile(db, version)) {
      case Check::Good: {
        // From here the object owns db, so the paths below must not close it themselves.
        std::unique_ptr<HistoryDb> history(new HistoryDb(db));
        if (version == 0 && !history->createSchema()) {
          opened.notice = "history: " + path + " could not be set up (" + lastError(db) +
                          "); the history is off";
          return opened;
        }
        opened.db = std::move(history);
        if (!movedAside.empty())
          opened.notice = "history: " + path + " was damaged; moved aside to " + movedAside +
                          ", a new history is started";
        return opened;
      }
      case Check::Newer:
        sqlite3_close(db);
        opened.notice = "history: " + path + " is of a newer version (" + std::to_string(version) +
                        ") than this app knows; the history is off";
        return opened;
      case Check::Failed:
        opened.notice =
            "history: " + path + " could not be used (" + lastError(db) + "); the history is off";
        sqlite3_close(db);
        return opened;
      case Check::Damaged:
        // Closed before the rename, so that this connection no longer uses the files that are
        // moved and removed.
        sqlite3_close(db);
        // Leaves the switch only; the loop then ends by its count, and the notice after it is
        // given.
        if (round > 0) break;
        movedAside = path + ".corrupt-" + utcStamp(nowMs);
        if (std::rename(path.c_str(), movedAside.c_str()) != 0) {
          opened.notice = "history: " + path +
                          " is damaged and could not be moved aside; the "
                          "history is off";
          return opened;
        }
        // What SQLite kept beside the damaged file belongs to it, and must never be taken for
        // part of the new one.
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
        ::unlink((path + "-journal").c_str());
        continue;
    }
  }
  opened.notice = "history: " + path + " could not be started anew; the history is off";
  return opened;
}

HistoryDb::~HistoryDb() {
  sqlite3_close(db_);
}

bool HistoryDb::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool HistoryDb::createSchema() {
  // Taking the write lock at once means the version read below cannot change before the commit.
  if (!exec("BEGIN IMMEDIATE")) return false;
  // Another process may have made it while this one waited for the write lock.
  auto version = scalar(db_, "PRAGMA user_version");
  // The other process's tables are used as they are; this commit only ends a transaction that
  // wrote nothing.
  if (version && *version != "0") return exec("COMMIT");
  if (!exec(kSchema)) {
    exec("ROLLBACK");
    return false;
  }
  return exec("COMMIT");
}

// Runs inside record's transaction, with the new listing's arrival time as the present. A listing
// exactly kKeepDays old stays. The cascade removes the entries, then items left without any entry
// go too, except wished ones, whose names the wish list still shows.
void HistoryDb::dropOld(int64_t nowMs) {
  SqliteStatement drop(db_, "DELETE FROM listings WHERE arrived_at_ms < ?1");
  drop.bind(1, nowMs - int64_t(kKeepDays) * 86400000);
  // An item can lose its last entry here only when a listing went, so with none deleted the
  // costlier clean-up is skipped.
  if (drop.step() != SQLITE_DONE || sqlite3_changes(db_) == 0) return;
  exec(
      "DELETE FROM items WHERE NOT EXISTS (SELECT 1 FROM entries WHERE entries.item = items.id) "
      "AND identity NOT IN (SELECT identity FROM wishes)");
}

HistoryDb::Recorded HistoryDb::record(const ListingRecord& listing,
                                      const std::function<void()>& beforeCommit) {
  return record(entriesOf(listing), beforeCommit);
}

// A full day and a repeated listing are no failures: both return early without setting an error.
// written is set to true only once COMMIT has succeeded.
HistoryDb::Recorded HistoryDb::record(const ListingEntries& listing,
                                      const std::function<void()>& beforeCommit) {
  Recorded result;
  auto failed = [&] {
    // Read before the ROLLBACK, which would replace the connection's message with its own result.
    result.error = lastError(db_);
    exec("ROLLBACK");
    result.written = false;
    return result;
  };
  // The count and the insert happen under one write lock, so two processes cannot both take the
  // last place of the day.
  if (!exec("BEGIN IMMEDIATE")) return failed();
  const std::string day = utcDay(listing.arrivedAtMs);
  {
    SqliteStatement count(db_, "SELECT COUNT(*) FROM listings WHERE utc_day = ?1");
    count.bind(1, std::string_view(day));
    if (count.step() != SQLITE_ROW) return failed();
    if (count.integer(0) >= kMaxListingsPerDay) {
      exec("COMMIT");
      return result;
    }
  }
  SqliteStatement addListing(db_,
                             "INSERT INTO listings(arrived_at_ms, utc_day, fingerprint) "
                             "VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING");
  addListing.bind(1, listing.arrivedAtMs)
      .bind(2, std::string_view(day))
      .bind(3, std::string_view(fingerprintOf(listing)));
  if (addListing.step() != SQLITE_DONE) return failed();
  if (sqlite3_changes(db_) == 0) {  // the same listing, already recorded this day
    exec("COMMIT");
    return result;
  }
  // Read at once: the item inserts below would change it, and after an insert that did nothing it
  // would still name an older row.
  const int64_t listingId = sqlite3_last_insert_rowid(db_);
  // The update on conflict matters even when nothing differs: with DO NOTHING, RETURNING would
  // give no id for a known item. A missing name or type also replaces the stored one.
  SqliteStatement addItem(db_,
                          "INSERT INTO items(identity, item_id, name, type) VALUES(?1, ?2, ?3, ?4) "
                          "ON CONFLICT(identity) DO UPDATE SET item_id = excluded.item_id, "
                          "name = excluded.name, type = excluded.type RETURNING id");
  SqliteStatement addEntry(db_,
                           "INSERT INTO entries(listing, position, item, name, type, price, "
                           "picture) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!addItem.ok() || !addEntry.ok()) return failed();
  // The entries come one at a time; the first failure ends the writing.
  bool ok = true;
  listing.forEach([&](const ListedEntry& e) {
    // The callback cannot stop the walk, so after a failure the remaining entries pass through
    // unwritten.
    if (!ok) return;
    addItem.bind(1, std::string_view(e.identity)).bind(2, e.itemId).bind(3, e.name).bind(4, e.type);
    if (addItem.step() != SQLITE_ROW) {
      ok = false;
      return;
    }
    const int64_t itemId = addItem.integer(0);
    addItem.step();  // to its end, so the statement lets go of the row
    addItem.reset();
    addEntry.bind(1, listingId).bind(2, int64_t(e.position)).bind(3, itemId);
    addEntry.bind(4, e.name).bind(5, e.type).bind(7, e.picture);
    // Each branch binds parameter 6, because SQLite keeps bindings across a reset: a price left
    // unbound could repeat the one of the entry before.
    if (!e.price)
      addEntry.bindNull(6);
    else if (e.price->isNumber)
      addEntry.bind(6, e.price->number);
    else
      addEntry.bind(6, std::string_view(e.price->text));
    if (addEntry.step() != SQLITE_DONE) {
      ok = false;
      return;
    }
    addEntry.reset();
  });
  if (!ok) return failed();
  dropOld(listing.arrivedAtMs);
  // The rows are written but not yet visible to other connections, and the write lock is still
  // held, so a slow callback keeps other writers waiting.
  if (beforeCommit) beforeCommit();
  if (!exec("COMMIT")) return failed();
  result.written = true;
  return result;
}

ListingMarks HistoryDb::marks(const ListingRecord& listing) {
  return marks(identitiesOf(entriesOf(listing)));
}

// The three vectors grow together, so one index speaks of the same entry in each.
ListingMarks HistoryDb::marks(const ListingIdentities& listing) {
  ListingMarks marks;
  const std::string day = utcDay(listing.arrivedAtMs);
  SqliteStatement wished(db_, "SELECT 1 FROM wishes WHERE identity = ?1");
  // Only earlier UTC days count, so an item first recorded this morning is still new this evening
  // and no longer new tomorrow, whether record ran before or after. The comparison needs day texts
  // that sort by date.
  SqliteStatement earlier(db_,
                          "SELECT 1 FROM items i JOIN entries e ON e.item = i.id "
                          "JOIN listings l ON l.id = e.listing "
                          "WHERE i.identity = ?1 AND l.utc_day < ?2 LIMIT 1");
  for (const ListedIdentity& e : listing.entries) {
    marks.positions.push_back(e.position);
    wished.bind(1, std::string_view(e.identity));
    marks.wished.push_back(wished.step() == SQLITE_ROW);
    wished.reset();
    earlier.bind(1, std::string_view(e.identity)).bind(2, std::string_view(day));
    // SQLITE_DONE means no row was found. An error gives another code, so it leaves the item
    // unmarked instead of calling it new.
    marks.isNew.push_back(earlier.step() == SQLITE_DONE);
    earlier.reset();
  }
  return marks;
}

std::vector<HistoryItem> HistoryDb::items(std::string* error) {
  std::vector<HistoryItem> items;
  // An item in two listings on one day and one on the next has days 2 and listings 3; DISTINCT
  // keeps a second place in the same listing from counting again. Rank 1 is its newest entry, with
  // ties settled by the higher listing id, then the lower position. The inner joins leave out
  // items without entries, such as wished ones that dropOld kept.
  SqliteStatement q(db_, R"sql(
WITH seen AS (
  SELECT e.item, e.position, e.name, e.type, e.price, l.id AS listing, l.utc_day,
         l.arrived_at_ms AS at
  FROM entries e JOIN listings l ON l.id = e.listing),
totals AS (
  SELECT item, COUNT(DISTINCT utc_day) AS days, COUNT(DISTINCT listing) AS listings,
         MIN(utc_day) AS first, MAX(utc_day) AS last
  FROM seen GROUP BY item),
latest AS (
  SELECT item, position, name, type, price, at,
         ROW_NUMBER() OVER (PARTITION BY item ORDER BY at DESC, listing DESC, position) AS rank
  FROM seen)
SELECT i.identity, i.item_id, latest.name, latest.type, latest.price,
       totals.days, totals.listings, totals.first, totals.last
FROM items i JOIN totals ON totals.item = i.id
JOIN latest ON latest.item = i.id AND latest.rank = 1
ORDER BY latest.at DESC, latest.position, i.id)sql");
  // Starts as an error so that a statement that failed to prepare, and was never stepped, is
  // reported too.
  int rc = SQLITE_ERROR;
  while (q.ok() && (rc = q.step()) == SQLITE_ROW) {
    HistoryItem item;
    item.identity = q.text(0);
    item.itemId = q.optionalText(1);
    item.name = q.optionalText(2);
    item.type = q.optionalText(3);
    // The type is asked row by row, since the column can hold either kind; a null leaves the price
    // unassigned.
    switch (q.columnType(4)) {
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        item.price = ListedPrice{true, q.real(4), {}};
        break;
      case SQLITE_TEXT:
        item.price = ListedPrice{false, 0, q.text(4)};
        break;
      default:
        break;
    }
    item.daysSeen = q.integer(5);
    item.listingsSeen = q.integer(6);
    item.firstSeen = q.text(7);
    item.lastSeen = q.text(8);
    items.push_back(std::move(item));
  }
  // Rows read before a failure are still returned, so only the error text tells that the list is
  // cut short.
  if (rc != SQLITE_DONE && error) *error = lastError(db_);
  return items;
}

// The match is exact and sees only an item's latest name. Several items may share one, so the
// result can hold more than one identity.
std::vector<std::string> HistoryDb::find(const std::string& nameOrId) {
  std::vector<std::string> found;
  SqliteStatement q(db_, "SELECT identity FROM items WHERE item_id = ?1 OR name = ?1 ORDER BY id");
  q.bind(1, std::string_view(nameOrId));
  while (q.step() == SQLITE_ROW) found.push_back(q.text(0));
  return found;
}

// Wishing twice keeps the first time, and removing a wish that is not there succeeds: the result
// says that the statement ran, not that a row changed.
bool HistoryDb::setWish(const std::string& identity, bool wished, int64_t nowMs) {
  SqliteStatement q(db_, wished ? "INSERT INTO wishes(identity, wished_at_ms) VALUES(?1, ?2) "
                                  "ON CONFLICT DO NOTHING"
                                : "DELETE FROM wishes WHERE identity = ?1");
  q.bind(1, std::string_view(identity));
  if (wished) q.bind(2, nowMs);
  return q.step() == SQLITE_DONE;
}

// A failed query reads as not wished.
bool HistoryDb::isWished(const std::string& identity) {
  SqliteStatement q(db_, "SELECT 1 FROM wishes WHERE identity = ?1");
  q.bind(1, std::string_view(identity));
  return q.step() == SQLITE_ROW;
}

std::vector<std::pair<std::string, std::string>> HistoryDb::wishes() {
  std::vector<std::pair<std::string, std::string>> out;
  SqliteStatement q(db_,
                    "SELECT w.identity, i.name FROM wishes w LEFT JOIN items i "
                    "ON i.identity = w.identity ORDER BY w.wished_at_ms, w.identity");
  while (q.step() == SQLITE_ROW) {
    std::string identity = q.text(0);
    // Without a stored name the identity stands in, less its first three characters: "ab:cd" gives
    // "cd". The argument is evaluated even when there is a name, so each identity must have at
    // least three characters or substr throws.
    std::string name = q.optionalText(1).value_or(identity.substr(3));
    out.emplace_back(std::move(name), std::move(identity));
  }
  return out;
}

}  // namespace drn
