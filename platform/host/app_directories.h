#pragma once
// Where one app keeps its files: the resources it ships, its documents (with the preference store)
// and its private temporary directory. The directories are only named here; Files makes them
// (and uses a sibling of the temporary one when the one named is not the app's own), and the host
// locks the documents directory for the run.
#include <string>

#include "platform/runtime/app_identity.h"

namespace drn {

struct AppDirectories {
  std::string resources;
  std::string documents;
  std::string temporary;
  std::string prefsFile;
};

// With `dataDir`: DIR/documents, DIR/documents/preferences.txt and DIR/tmp. Without: the user's
// XDG data and cache homes ($XDG_DATA_HOME/<folder>, $XDG_CACHE_HOME/<folder>/tmp, the folder
// being the app's), never the system's shared temporary directory, which the cache would
// otherwise purge. `resourcesDir` empty: the app's <prefix>RESOURCES variable, else "resources"
// beside the executable.
AppDirectories resolveAppDirectories(const AppIdentity& app, const std::string& dataDir,
                                     const std::string& resourcesDir);

}  // namespace drn
