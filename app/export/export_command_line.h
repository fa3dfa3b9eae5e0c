#pragma once
// The export's options on the app's command line: --export-shop FILE.png, --columns N, --wait.
#include <string>
#include <vector>

#include "app/export/shop_export.h"
#include "platform/host/command_line.h"

namespace drn {

std::vector<CommandLineOption> exportCommandLineOptions();

struct ExportCommandLine {
  bool requested = false;  // --export-shop was given
  ShopExportOptions options;
  std::string error;  // names the option at fault; empty when they make sense
  bool ok() const { return error.empty(); }
};

// The export's options among those parsed; the others go with --export-shop only.
ExportCommandLine readExportCommandLine(const CommandLine& commandLine);

}  // namespace drn
