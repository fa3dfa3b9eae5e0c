/*
 * Parses the program's arguments into options or an error text, and builds the usage text. The
 * argc form only gathers strings for the vector form, which walks them once, trying the built-in
 * options before the app's own. It stops at the first argument it cannot accept; the result then
 * also holds the options read up to there.
 */
#include "platform/host/command_line.h"

#include <charconv>
#include <limits>
#include <utility>

namespace drn {

namespace {

constexpr int kMaxDeviceSide = 16384;

// The pointer leads into the caller's vector and is null when no option has that name; the first
// of two equal names wins.
const CommandLineOption* find(const std::vector<CommandLineOption>& options,
                              const std::string& name) {
  for (const CommandLineOption& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

// "  --device WxH       the screen's size": the option in a column of its own, when it fits.
std::string usageLine(const std::string& option, const std::string& help) {
  // "--device WxH" has 12 characters and gets 7 spaces. An option of 19 or more gets two, which
  // pushes its help out of the column.
  constexpr size_t kColumn = 19;
  std::string line = "  " + option;
  line += option.size() < kColumn ? std::string(kColumn - option.size(), ' ') : "  ";
  return line + help + "\n";
}

// A whole decimal number, digits only; one too large for a long reads as the largest.
std::optional<long> parseNumber(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts a minus sign, so that is refused separately. On overflow it still moves
  // `ptr` past all the digits, so the end check passes and the number can be reported as too large
  // rather than malformed.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || text[0] == '-' || ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<long>::max();
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<CommandLineOption>& appOptions) {
  CommandLineResult result;
  CommandLine& cl = result.options;
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options that take a value: the value is the next argument.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (arg == "--headless") {
      cl.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--device") {
      // value() also advances `i`, so the loop does not read the size again as an option. It takes
      // whatever comes next, even text that starts with dashes.
      const std::string* v = value();
      if (!v) return fail("--device needs a size WxH, such as 1080x2340");
      // The split is at the first 'x': "1080x" leaves an empty height and "1x2x3" a height of
      // "2x3", and parseNumber refuses both.
      size_t x = v->find('x');
      std::optional<long> w, h;
      if (x != std::string::npos) {
        w = parseNumber(v->substr(0, x));
        h = parseNumber(v->substr(x + 1));
      }
      if (!w || !h) return fail("--device " + *v + ": expected WxH in pixels, such as 1080x2340");
      // Checked while still long, so the casts to int below cannot overflow. 16384 itself is
      // allowed.
      for (auto [side, pixels] : {std::pair{"width", *w}, std::pair{"height", *h}}) {
        if (pixels < 1)
          return fail("--device " + *v + ": the " + side + " must be at least 1 pixel");
        if (pixels > kMaxDeviceSide)
          return fail("--device " + *v + ": the " + side + " is " + std::to_string(pixels) +
                      " pixels, more than the " + std::to_string(kMaxDeviceSide) + " allowed");
      }
      cl.deviceWidth = static_cast<int>(*w);
      cl.deviceHeight = static_cast<int>(*h);
    } else if (arg == "--data-dir" || arg == "--config" || arg == "--script") {
      const std::string* v = value();
      // An empty path is refused here, whereas an app option further down may be given an empty
      // value.
      if (!v || v->empty()) return fail(arg + " needs a path");
      if (arg == "--data-dir") cl.dataDir = *v;
      if (arg == "--config") cl.configFile = *v;
      if (arg == "--script") cl.scriptFile = *v;
    } else if (const CommandLineOption* own = find(appOptions, arg)) {
      // Stays empty for an option that takes no value; its entry in appOptions is what shows it
      // was given.
      std::string given;
      if (!own->valueName.empty()) {
        const std::string* v = value();
        if (!v) return fail(own->noValue.empty() ? arg + " needs a value" : own->noValue);
        given = *v;
      }
      // A repeated option overwrites the earlier value, so the last one counts.
      cl.appOptions[arg] = std::move(given);
    } else {
      return fail("unknown argument: " + arg);
    }
  }
  // --help and --version do not end the walk, so a bad argument after them still makes the result
  // an error.
  return result;
}

CommandLineResult parseCommandLine(int argc, const char* const* argv,
                                   const std::vector<CommandLineOption>& appOptions) {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's name; an argc of 0 gives an empty list.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseCommandLine(args, appOptions);
}

std::string commandLineUsage(const std::string& program, const std::string& settingsFile,
                             const std::vector<CommandLineOption>& appOptions) {
  std::string usage = "Usage: " + program + " [options]\n";
  usage += usageLine("--headless", "draw offscreen, without a window");
  usage += usageLine("--device WxH", "the screen's size in pixels (default 1080x2340)");
  usage += usageLine("--data-dir DIR", "keep documents, preferences and temporary files under DIR");
  usage += usageLine("--config FILE", "read the settings from FILE instead of DIR/" + settingsFile);
  usage += usageLine("--script FILE", "play the automation script FILE, then quit");
  usage += usageLine("--version", "print the app's name and version");
  // An empty valueName marks a plain switch here just as it does in the parser, so the usage text
  // and the parsing agree.
  for (const CommandLineOption& o : appOptions)
    usage += usageLine(o.valueName.empty() ? o.name : o.name + " " + o.valueName, o.help);
  usage += usageLine("--help", "show this help");
  return usage;
}

}  // namespace drn
