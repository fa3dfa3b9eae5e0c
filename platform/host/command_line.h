#pragma once
// The desktop app's command line.
#include <optional>
#include <string>
#include <vector>

namespace drn {

struct CommandLine {
  bool headless = false;
  // --device WxH: the drawable size in pixels.
  std::optional<int> deviceWidth, deviceHeight;
  std::string dataDir;
  std::string configFile;
  std::string scriptFile;
  bool help = false;
  bool version = false;
  // --export-shop FILE.png: draw the day's shop into FILE and exit, with no window.
  std::string exportShop;
  std::optional<int> exportColumns;  // --columns N, with --export-shop only
  bool waitForLock = false;          // --wait: wait for the data directory instead of failing
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // names the argument at fault; empty when the line parsed
  bool ok() const { return error.empty(); }
};

// `args` without the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);
CommandLineResult parseCommandLine(int argc, const char* const* argv);
std::string commandLineUsage(const std::string& program);

}  // namespace drn
