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
