#pragma once
// A prepared SQLite statement that finalizes itself. Values are only ever bound, never written
// into the text of a statement: what comes from the network cannot change what a statement does.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace drn {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // Parameters are 1-based, as in SQLite.
  SqliteStatement& bind(int index, int64_t value);
  SqliteStatement& bind(int index, double value);
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, const std::optional<std::string>& text);  // null when empty
  SqliteStatement& bindNull(int index);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  // Ready to run again with new values.
  void reset();

  int columnType(int column) const;
  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace drn
