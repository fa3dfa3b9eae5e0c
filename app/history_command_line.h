#pragma once
// The command lines of the history and the wish list, and of the scheduler's check:
//   drenlowe --history [--json] [--data-dir DIR] [--config FILE]
//   drenlowe --wish NAME | --unwish NAME | --wishes  [--data-dir DIR] [--config FILE]
//   drenlowe --check [--data-dir DIR] [--config FILE]
#include <optional>
#include <string>
#include <vector>

namespace drn {

struct HistoryCommandLine {
  enum class Mode { History, Wish, Unwish, Wishes, Check } mode = Mode::History;
  std::string name;  // --wish, --unwish
  bool json = false;
  std::string dataDir, configFile;
};

struct HistoryCommandLineResult {
  HistoryCommandLine options;
  std::string error;  // names the argument at fault; empty when the line parsed
  bool ok() const { return error.empty(); }
};

// Nothing when `args` (without the program name) names none of these modes: the line is the
// app's or the export's.
std::optional<HistoryCommandLineResult> parseHistoryCommandLine(
    const std::vector<std::string>& args);
std::string historyCommandLineUsage(const std::string& program);

}  // namespace drn
