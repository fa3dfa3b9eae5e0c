#include "app/host_options.h"

#include "app/export/export_command_line.h"
#include "context/config.h"

namespace drn {

HostOptions appHostOptions() {
  HostOptions options;
  options.content = config::contentArea();
  options.app = config::appIdentity();
  options.frameRate = config::fps;
  options.settingsFile = config::settingsFile;
  options.commandLineOptions = exportCommandLineOptions();
  return options;
}

}  // namespace drn
