/*
 * Recognises and parses the command lines for the history, the wish list and the check, apart from
 * the engine's own parser. main() tries it first: no result means that none of the mode flags
 * occurs and the ordinary parser takes over, while a result with an error ends the program. Once
 * one mode flag is present, each argument has to belong to this small grammar.
 */
#include "app/history_command_line.h"

#include <algorithm>

namespace drn {
namespace {

using Mode = HistoryCommandLine::Mode;

struct ModeName {
  const char* flag;
  Mode mode;
  bool takesName;
};
// A new mode needs its row here: the flag, its Mode, and whether the next argument is its item
// name.
constexpr ModeName kModes[] = {
    {"--history", Mode::History, false}, {"--wish", Mode::Wish, true},
    {"--unwish", Mode::Unwish, true},    {"--wishes", Mode::Wishes, false},
    {"--check", Mode::Check, false},
};

const ModeName* modeOf(const std::string& arg) {
  for (const ModeName& m : kModes)
    if (arg == m.flag) return &m;
  return nullptr;
}

}  // namespace

std::optional<HistoryCommandLineResult> parseHistoryCommandLine(
    const std::vector<std::string>& args) {
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return modeOf(a); }))
    return std::nullopt;
  HistoryCommandLineResult result;
  HistoryCommandLine& cl = result.options;
  // Returns a copy of the result with the error set, so the first fault found ends the parse.
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    return result;
  };
  const ModeName* chosen = nullptr;
  // The first mode flag is looked up ahead of the loop so that an unknown argument standing before
  // it can be reported against it: '--fast --history' gives '--fast does not go with --history'.
  // The check above guarantees that find_if finds one.
  const char* named = modeOf(*std::find_if(args.begin(), args.end(), [](const std::string& a) {
                        return modeOf(a);
                      }))->flag;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i on to the value, so the loop does not read it again as an option: in '--wish
    // --history' the second word is the item's name, not a second mode. Null at the end of the
    // line.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (const ModeName* m = modeOf(arg)) {
      if (chosen) return fail(std::string(chosen->flag) + " and " + arg + " do not go together");
      chosen = m;
      cl.mode = m->mode;
      if (m->takesName) {
        const std::string* v = value();
        if (!v || v->empty()) return fail(arg + " needs an item's name or id");
        cl.name = *v;
      }
    } else if (arg == "--json") {
      cl.json = true;
    } else if (arg == "--data-dir" || arg == "--config") {
      const std::string* v = value();
      if (!v || v->empty()) return fail(arg + " needs a path");
      (arg == "--data-dir" ? cl.dataDir : cl.configFile) = *v;
    } else {
      return fail(arg + " does not go with " + named);
    }
  }
  // Checked after the loop because --json may stand before the mode flag.
  if (cl.json && cl.mode != Mode::History) return fail("--json goes with --history");
  return result;
}

std::string historyCommandLineUsage(const std::string& program) {
  return "       " + program + " --history [--json] [--data-dir DIR] [--config FILE]\n" +
         "       " + program + " --wish NAME | --unwish NAME | --wishes [--data-dir DIR]\n" +
         "       " + program + " --check [--data-dir DIR] [--config FILE]\n" +
         "  --history          print every item the shop's history holds, most recently seen\n"
         "                     first; --json prints a JSON array instead of a table\n"
         "  --wish NAME        put the item of that exact name or id on the wish list\n"
         "  --unwish NAME      take it off the wish list\n"
         "  --wishes           print the wish list, one name a line\n"
         "  --check            ask the shop for the day's listing, record it, and tell the\n"
         "                     desktop when wished items are in it (for a daily timer)\n";
}

}  // namespace drn
