#pragma once
// A directory the app may fill and empty as it likes, because it made it: created with a tag file
// inside that carries the app's own text, which is how a later run recognises it. A directory at
// the wanted path that is a symbolic link, not a directory, another user's, or carries no tag of
// the app's is someone else's: it is left exactly as it is, and a tagged sibling of the app's own
// is used in its place. A directory an earlier version made before it wrote tags is the one
// exception: when everything in it is one of the app's own files, by name and form, it is adopted
// and tagged.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/app_identity.h"

namespace drn {

struct DirEntry;

// The cache-directory tagging convention's file and first line: tools that skip caches look for
// them.
constexpr const char* kCacheTagName = "CACHEDIR.TAG";
constexpr const char* kCacheTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// What makes a directory the app's own.
struct DirectoryMark {
  std::string what;     // how messages name it: "temporary directory"
  std::string tagName;  // the tag file inside it
  std::string tagText;  // the tag's whole content, as the app writes it and expects to find it
  // Made with this mode (its missing parents too); with `keepPrivate` a mode widened since is
  // narrowed back to it.
  mode_t mode = 0700;
  bool keepPrivate = true;
  // Whether an entry of an untagged directory is one the app itself writes there (`path` is its
  // full path, for a look at its form). Unset: no untagged directory is ever adopted.
  std::function<bool(const DirEntry& entry, const std::string& path)> isOwnEntry;
};

// The cache tag of the temporary directory: the signature line, then `text`.
std::string cacheTagText(const std::string& text);

struct PrivateDirectory {
  std::string path;                   // the directory in use: the wanted one or its sibling
  bool usable = false;                // it exists, is the app's own and can be written
  std::vector<std::string> problems;  // one line each, naming the directory, for the log
};

// A sibling used in place of `wanted` is named after `app`.
PrivateDirectory claimPrivateDirectory(const std::string& wanted, const DirectoryMark& mark,
                                       const AppIdentity& app);

// The sibling used when `wanted` is someone else's.
std::string privateDirectorySibling(const std::string& wanted, const AppIdentity& app);

// Whether `dir` holds the app's tag: a regular file, not a link, whose content starts with the
// mark's whole tag text.
bool hasOwnTag(const std::string& dir, const DirectoryMark& mark);

}  // namespace drn
