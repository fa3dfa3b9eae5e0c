#pragma once
// What `drenlowe --help` and `drenlowe --version` print.
#include <string>
#include <vector>

namespace drn {

struct SettingHelp {
  const char* key;  // in drenlowe.conf
  const char* env;  // the environment variable that wins over it
  const char* what;
};

// Every setting the app reads, in the order the README lists them.
const std::vector<SettingHelp>& settingsHelp();

// The command line alone, the app's options among the engine's.
std::string usageText(const std::string& program);
// The command line, the script steps, the settings and the exit codes.
std::string helpText(const std::string& program);
// The app's name and version, and the build's mode: "Drenlowe 1.0.5 (release)".
std::string versionText();

}  // namespace drn
