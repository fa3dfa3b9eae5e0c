#pragma once
// The app's three directories and plain-file operations on names inside them. A name is a plain
// file name: no separator, not empty, not "." or ".."; anything else is refused.
#include <optional>
#include <string>
#include <vector>

namespace drn {

enum class BaseDir { Resources, Documents, Temporary };

struct DirEntry {
  std::string name;
  enum class Type { File, Directory, Link, Other } type = Type::File;
};

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;  // the platform's message when value is empty
  explicit operator bool() const { return value.has_value(); }
};

class Files {
 public:
  // Temporary is created 0700 when missing; documents is created too.
  Files(std::string resourcesDir, std::string documentsDir, std::string temporaryDir);
  const std::string& dir(BaseDir base) const;
  // Full path of `name` in `base`, or nothing when the name is not a plain file name.
  std::optional<std::string> pathFor(const std::string& name, BaseDir base) const;
  static bool isPlainName(const std::string& name);

  Result<std::string> readAll(const std::string& path) const;
  // Creates or empties the file, then writes. Not atomic (the marker file is written this way).
  Result<bool> writeAll(const std::string& path, const std::string& data) const;
  Result<std::vector<DirEntry>> list(BaseDir base) const;  // includes "." and ".." as directories
  // Removes a file or a symbolic link (never its target).
  Result<bool> remove(const std::string& path) const;

 private:
  std::string resources_, documents_, temporary_;
};

}  // namespace drn
