/*
 * Gathers the build's constants into the HostOptions that the window app, the usage text and the
 * history commands all start from.
 */
#include "app/host_options.h"

#include "app/export/export_command_line.h"
#include "context/config.h"
#include "context/own_files.h"

namespace drn {

// Each call builds a fresh value, so main() can set the window size, data directory and CA file on
// its own copy without touching what usageText() or historyFileFor() get.
HostOptions appHostOptions() {
  HostOptions options;
  options.content = config::contentArea();
  options.app = config::appIdentity();
  options.frameRate = config::fps;
  options.settingsFile = config::settingsFile;
  options.commandLineOptions = exportCommandLineOptions();
  // A std::string, so that the + signs below join text.
  const std::string name = config::appName;
  options.temporaryTagText =
      "# This file is a cache directory tag created by " + name +
      " for its downloaded pictures.\n# " + name +
      " empties this directory when the pictures are out of date.\n"
      "# For information about cache directory tags, see https://bford.info/cachedir/\n";
  options.documentsTagName = config::documentsTagName;
  options.documentsTagText = "# This directory holds the documents of " + name +
                             ": its preferences and what it remembers of the shop.\n# " + name +
                             " writes the files in it; it leaves a directory without this file "
                             "alone.\n";
  options.isOwnFile = isOwnFile;
  return options;
}

}  // namespace drn
