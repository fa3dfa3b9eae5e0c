#include "platform/host/command_line.h"

#include <charconv>

namespace drn {

namespace {

constexpr int kMaxDeviceSide = 16384;
// Wider grids would draw pictures wider than image viewers and sharing sites take.
constexpr int kMaxExportColumns = 12;

std::optional<int> parseSide(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value <= 0 || value > kMaxDeviceSide)
    return std::nullopt;
  return value;
}

}  // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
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
      const std::string* v = value();
      if (!v) return fail("--device needs a size WxH, such as 1080x2340");
      size_t x = v->find('x');
      std::optional<int> w, h;
      if (x != std::string::npos) {
        w = parseSide(v->substr(0, x));
        h = parseSide(v->substr(x + 1));
      }
      if (!w || !h) return fail("--device " + *v + ": expected WxH in pixels, such as 1080x2340");
      cl.deviceWidth = w;
      cl.deviceHeight = h;
    } else if (arg == "--data-dir" || arg == "--config" || arg == "--script") {
      const std::string* v = value();
      if (!v || v->empty()) return fail(arg + " needs a path");
      if (arg == "--data-dir") cl.dataDir = *v;
      if (arg == "--config") cl.configFile = *v;
      if (arg == "--script") cl.scriptFile = *v;
    } else if (arg == "--export-shop") {
      const std::string* v = value();
      if (!v || v->empty()) return fail("--export-shop needs a path such as shop.png");
      cl.exportShop = *v;
    } else if (arg == "--columns") {
      const std::string* v = value();
      std::optional<int> n = v ? parseSide(*v) : std::nullopt;
      if (!n || *n > kMaxExportColumns)
        return fail("--columns needs a number from 1 to " + std::to_string(kMaxExportColumns));
      cl.exportColumns = n;
    } else if (arg == "--wait") {
      cl.waitForLock = true;
    } else {
      return fail("unknown argument: " + arg);
    }
  }
  if ((cl.exportColumns || cl.waitForLock) && cl.exportShop.empty())
    return fail(std::string(cl.exportColumns ? "--columns" : "--wait") +
                " goes with --export-shop");
  return result;
}

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseCommandLine(args);
}

std::string commandLineUsage(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "  --headless         draw offscreen, without a window\n"
         "  --device WxH       the screen's size in pixels (default 1080x2340)\n"
         "  --data-dir DIR     keep documents, preferences and temporary files under DIR\n"
         "  --config FILE      read the settings from FILE instead of DIR/drenlowe.conf\n"
         "  --script FILE      play the automation script FILE, then quit\n"
         "  --version          print the app's name and version\n"
         "  --export-shop FILE.png  draw the day's shop into FILE.png and exit, with no window\n"
         "  --columns N        with --export-shop: tiles per row (default 4, at most 12)\n"
         "  --wait             with --export-shop: wait while the app uses the data directory\n"
         "  --help             show this help\n";
}

}  // namespace drn
