#pragma once
// The app binary run as `drenlowe --export-shop ...` against a sample shop, its standard output
// and error gathered, ended by a deadline rather than left to hang a test.
#include <string>
#include <vector>

#include "tools/sample-shop/sample_shop.h"

namespace drn::test {

struct ExportRun {
  int exitCode = -1;  // -1: killed at the deadline
  std::string out, err;
};

class ExportProcess {
 public:
  // Starts `drenlowe --data-dir DATA args...` with the settings for `shop` in its environment;
  // with `errorToTerminal` its standard error is a pseudo-terminal.
  ExportProcess(shop::SampleShop& shop, const std::string& dataDir,
                const std::vector<std::string>& args, bool errorToTerminal = false);
  ~ExportProcess();
  // True once standard error holds `text`, false if the process ends or the time runs out first.
  bool waitForError(const std::string& text, int timeoutMs = 20000);
  // Waits for the end and returns what it printed.
  ExportRun finish(int timeoutMs = 60000);

 private:
  void readSome(int timeoutMs);
  int pid_ = -1, out_ = -1, err_ = -1;
  ExportRun run_;
};

inline ExportRun runExport(shop::SampleShop& shop, const std::string& dataDir,
                           const std::vector<std::string>& args) {
  return ExportProcess(shop, dataDir, args).finish();
}

}  // namespace drn::test
