#pragma once
// A directory the app may fill and empty as it likes, because it made it: created 0700 with a
// cache-directory tag (CACHEDIR.TAG) inside, which is how a later run recognises it. A directory
// at the wanted path that is a symbolic link, not a directory, another user's, or untagged is
// someone else's: it is left exactly as it is, and a tagged sibling of the app's own is used in
// its place.
#include <string>
#include <vector>

#include "platform/runtime/app_identity.h"

namespace drn {

constexpr const char* kCacheTagName = "CACHEDIR.TAG";

struct PrivateDirectory {
  std::string path;                   // the directory in use: the wanted one or its sibling
  bool usable = false;                // it exists, is the app's own and can be written
  std::vector<std::string> problems;  // one line each, naming the directory, for the log
};

// The tag names `app` as the directory's maker.
PrivateDirectory claimPrivateDirectory(const std::string& wanted, const AppIdentity& app);

// The sibling used when `wanted` is someone else's.
std::string privateDirectorySibling(const std::string& wanted, const AppIdentity& app);

// Whether `dir` holds a valid cache-directory tag (a regular file that starts with the tag's
// signature).
bool hasCacheTag(const std::string& dir);

}  // namespace drn
