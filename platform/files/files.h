#pragma once
// The app's three directories and plain-file operations on names inside them. A name is a plain
// file name: no separator, not empty, not "." or ".."; anything else is refused.
#include <optional>
#include <string>
#include <vector>

#include "platform/files/plain_name.h"
#include "platform/files/private_directory.h"
#include "platform/runtime/app_identity.h"
#include "platform/runtime/result.h"

namespace drn {

enum class BaseDir { Resources, Documents, Temporary };

struct DirEntry {
  std::string name;
  enum class Type { File, Directory, Link, Other } type = Type::File;
};

// What marks the documents and the temporary directory as the app's own (private_directory.h).
// A documents mark without a tag name leaves the documents directory unmarked: it is only made
// when missing. A temporary mark without one gets a cache tag that names the app and no more.
struct DirectoryMarks {
  DirectoryMark documents;
  DirectoryMark temporary;
};

class Files {
 public:
  // Documents and temporary are the app's own directories (see private_directory.h), made when
  // missing: when the one asked for is not the app's own, dir() names the sibling used instead,
  // named after `app`.
  Files(std::string resourcesDir, std::string documentsDir, std::string temporaryDir,
        const AppIdentity& app, DirectoryMarks marks = {});
  const std::string& dir(BaseDir base) const;
  // Whether files can be written into `base`. What stands in the way is in problems().
  bool usable(BaseDir base) const;
  // What was wrong with the directories when they were made, one line each naming the directory.
  const std::vector<std::string>& problems() const { return problems_; }
  // Full path of `name` in `base`, or nothing when the name is not a plain file name.
  std::optional<std::string> pathFor(const std::string& name, BaseDir base) const;

  // Each fails with the platform's message (ErrorKind::System).
  // Only a regular file; anything else (a FIFO, a device) is an error, never waited on.
  Result<std::string> readAll(const std::string& path) const;
  // Replaces the file whole through a sibling and a rename (file_io.h): a link at the path is
  // replaced, not written through.
  Result<Done> writeAll(const std::string& path, const std::string& data) const;
  Result<std::vector<DirEntry>> list(BaseDir base) const;  // includes "." and ".." as directories
  // Removes a file or a symbolic link (never its target).
  Result<Done> remove(const std::string& path) const;

 private:
  void claim(const std::string& wanted, const DirectoryMark& mark, const AppIdentity& app,
             std::string& path, bool& usable);
  std::string resources_, documents_, temporary_;
  bool documentsUsable_ = false, temporaryUsable_ = false;
  std::vector<std::string> problems_;
};

}  // namespace drn
