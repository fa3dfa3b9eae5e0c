/*
 * Carries out the history and wish-list modes of a parsed command line. runHistoryCommand() finds
 * the database file through historyFileFor(), opens it, and then either prints what it holds or
 * changes wishes by item identity. Output goes to standard output and messages to standard error,
 * so a script can read the table or the JSON undisturbed. historyTable() and historyJson() just
 * format the items they are given, in the order given.
 */
#include "app/history_commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

#include "app/host_options.h"
#include "context/config.h"
#include "history/history_path.h"
#include "platform/files/files.h"
#include "platform/host/app_directories.h"
#include "platform/host/host.h"
#include "platform/runtime/clock.h"

namespace drn {
namespace {

using Mode = HistoryCommandLine::Mode;

// Returns the exit code, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
  std::cerr << "drenlowe: " << message << "\n";
  return 1;
}

// An absent price is an empty cell here, whereas historyJson() writes null for it.
std::string priceText(const std::optional<ListedPrice>& price) {
  if (!price) return "";
  return price->isNumber ? json::numberText(price->number) : price->text;
}

// Characters, not bytes: a UTF-8 name lines up with the others.
size_t widthOf(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: 'é' is C3 A9 and
  // counts as 1.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, or UTF-8 bytes from 0x80 up could be negative where char is signed and fall
  // into the control-character branch. As it is they pass through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string quotedOrNull(const std::optional<std::string>& text) {
  return text ? quoted(*text) : "null";
}

}  // namespace

std::string historyFileFor(const std::string& dataDir, std::string& why) {
  const AppDirectories dirs = resolveAppDirectories(config::appIdentity(), dataDir, "");
  // The app's own documents directory, by the app's marks (the sibling when the one named is not
  // the app's); the temporary directory is not wanted here and is left as it is.
  const HostOptions options = appHostOptions();
  Files files(dirs.resources, dirs.documents, "", options.app, directoryMarks(options, dirs));
  const std::string path = historyPath(files);
  // The first problem recorded by Files is given as the reason; the general message is for when it
  // recorded none. On success 'why' is left untouched.
  if (path.empty())
    why = files.problems().empty() ? dirs.documents + " cannot be used" : files.problems().front();
  return path;
}

std::string historyTable(const std::vector<HistoryItem>& items) {
  const std::vector<std::string> heads = {"NAME",     "TYPE",  "PRICE", "DAYS",
                                          "LISTINGS", "FIRST", "LAST"};
  // The headings are an ordinary first row, so they count towards the widths, and an empty history
  // still prints them.
  std::vector<std::vector<std::string>> rows = {heads};
  for (const HistoryItem& i : items)
    rows.push_back({i.name.value_or(""), i.type.value_or(""), priceText(i.price),
                    std::to_string(i.daysSeen), std::to_string(i.listingsSeen), i.firstSeen,
                    i.lastSeen});
  std::vector<size_t> widths(heads.size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], widthOf(row[c]));
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      // A price of 500 under PRICE, 5 wide, gets two spaces in front. A left-hand column is padded
      // behind, except the last, which needs none.
      const size_t pad = widths[c] - widthOf(row[c]);
      // Numbers stand to the right of their column, words to the left.
      const bool right = c >= 2 && c <= 4;
      if (right) line.append(pad, ' ');
      line += row[c];
      if (!right && c + 1 < row.size()) line.append(pad, ' ');
      if (c + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string historyJson(const std::vector<HistoryItem>& items) {
  std::string out = "[";
  for (size_t k = 0; k < items.size(); ++k) {
    const HistoryItem& i = items[k];
    std::string price = "null";
    if (i.price)
      price = i.price->isNumber ? json::numberText(i.price->number) : quoted(i.price->text);
    // The separator goes before each item, so no comma follows the last. An empty list comes out
    // as [] on one line.
    out += std::string(k ? ",\n " : "\n ") + "{\"id\": " + quotedOrNull(i.itemId) +
           ", \"name\": " + quotedOrNull(i.name) + ", \"type\": " + quotedOrNull(i.type) +
           ", \"price\": " + price + ", \"days_seen\": " + std::to_string(i.daysSeen) +
           ", \"listings_seen\": " + std::to_string(i.listingsSeen) +
           ", \"first_seen\": " + quoted(i.firstSeen) + ", \"last_seen\": " + quoted(i.lastSeen) +
           "}";
  }
  return out + (items.empty() ? "]\n" : "\n]\n");
}

int runHistoryCommand(const HistoryCommandLine& options) {
  std::string why;
  const std::string path = historyFileFor(options.dataDir, why);
  if (path.empty()) return fail("the history cannot be kept: " + why);
  const bool reading = options.mode == Mode::History || options.mode == Mode::Wishes;
  // One time is taken for the whole command, so wishes set together carry the same moment.
  const int64_t now = RealUtcClock().epochMs();
  HistoryDb::Opened opened = HistoryDb::open(path, !reading, now);
  if (!opened.notice.empty()) std::cerr << "drenlowe: " << opened.notice << "\n";
  // For --history and --wishes, no database and no notice counts as an empty history: headings
  // alone, [] or no names, with exit code 0. A missing database with a notice, or for a wish
  // change, is a failure. Past this line db can therefore be null in the two reading modes but not
  // in Wish or Unwish.
  if (!opened.db && !(reading && opened.notice.empty())) return fail("the history is off");
  HistoryDb* db = opened.db.get();

  switch (options.mode) {
    case Mode::History: {
      std::string error;
      const auto items = db ? db->items(&error) : std::vector<HistoryItem>{};
      if (!error.empty()) return fail("the history could not be read: " + error);
      std::cout << (options.json ? historyJson(items) : historyTable(items));
      return 0;
    }
    case Mode::Wishes:
      if (db)
        for (const auto& [name, identity] : db->wishes()) std::cout << name << "\n";
      return 0;
    case Mode::Wish: {
      // The name may match several identities, and each of them is wished.
      const auto found = db->find(options.name);
      if (found.empty()) return fail("no item named " + options.name + " in the history");
      for (const std::string& identity : found)
        if (!db->setWish(identity, true, now)) return fail("the wish could not be stored");
      return 0;
    }
    case Mode::Unwish: {
      // Gathers identities both from the history and from the wish list's own names, so a wish
      // that find() does not return is still reached. The set keeps an identity found both ways
      // from being handled twice.
      std::set<std::string> matching;
      for (const std::string& identity : db->find(options.name)) matching.insert(identity);
      for (const auto& [name, identity] : db->wishes())
        if (name == options.name) matching.insert(identity);
      int removed = 0;
      // An item that is in the history but not wished is passed over and not counted, so unwishing
      // it ends in the message below and exit code 1.
      for (const std::string& identity : matching)
        if (db->isWished(identity) && db->setWish(identity, false, now)) ++removed;
      if (removed == 0) return fail(options.name + " is not on the wish list");
      return 0;
    }
    // main() sends this mode to runCheck() before coming here; the case completes the switch and
    // ends in the failure below.
    case Mode::Check:
      break;
  }
  return fail("not a history command");
}

}  // namespace drn
