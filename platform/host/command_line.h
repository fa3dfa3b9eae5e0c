#pragma once
// The desktop app's command line: the engine's own options, and those the app adds (described by
// `CommandLineOption`s in the host's options), whose values are the app's to read.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drn {

// An option of the app's own.
struct CommandLineOption {
  std::string name;       // "--export-shop"
  std::string valueName;  // "FILE.png" for one that takes a value; empty for a flag
  std::string help;       // what it does, for the usage
  std::string noValue;    // the error when the value is missing, such as "--x needs a path"
};

struct CommandLine {
  bool headless = false;
  // --device WxH: the drawable size in pixels.
  std::optional<int> deviceWidth, deviceHeight;
  std::string dataDir;
  std::string configFile;
  std::string scriptFile;
  bool help = false;
  bool version = false;
  // The app's own options that were given, by name, with their values (empty for a flag).
  std::map<std::string, std::string> appOptions;
  bool has(const std::string& name) const { return appOptions.count(name) != 0; }
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // names the argument at fault; empty when the line parsed
  bool ok() const { return error.empty(); }
};

// `args` without the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<CommandLineOption>& appOptions = {});
CommandLineResult parseCommandLine(int argc, const char* const* argv,
                                   const std::vector<CommandLineOption>& appOptions = {});
// `settingsFile`: the name of the settings file --config stands in for.
std::string commandLineUsage(const std::string& program, const std::string& settingsFile,
                             const std::vector<CommandLineOption>& appOptions = {});

}  // namespace drn
