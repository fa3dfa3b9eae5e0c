#pragma once
// `drenlowe --export-shop FILE.png`: the day's shop drawn into one picture (or several, when the
// listing is long) by the app's own tiles, with no window, no consent screen and no ads.
#include <string>

#include "context/settings.h"

namespace drn {

struct ShopExportOptions {
  std::string path;  // FILE.png; a long listing makes FILE-1.png, FILE-2.png, ...
  int columns = 4;
  std::string dataDir;  // as --data-dir; empty for the user's directories
  bool waitForLock = false;
};

// Runs the whole export and returns the process's exit code: 0 when every picture was written
// (their paths printed on standard output), non-zero with a message on standard error otherwise.
int runShopExport(const ShopExportOptions& options, const Settings& settings);

}  // namespace drn
