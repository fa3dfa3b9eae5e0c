/*
 * Settles the app's base directories once, in the constructor, then resolves names and does file
 * operations. The constructor alone sets the paths, the usable flags and the list of problems; the
 * const methods only read them, and setup trouble is recorded there rather than thrown. Callers
 * turn a name into a path with pathFor, which checks it, and pass that path to readAll, writeAll
 * or remove, which take it as given.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/file_io.h"

namespace drn {

namespace {

std::string errorText(int err) {
  return std::strerror(err);
}

// mkdir -p: every missing component is made with `mode`.
void makeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b". Results of
  // mkdir are ignored, since a component that exists fails too; the caller inspects the final
  // directory instead.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty()) ::mkdir(prefix.c_str(), mode);
    if (slash == std::string::npos) break;
  }
}

DirEntry::Type typeOf(mode_t mode) {
  if (S_ISLNK(mode)) return DirEntry::Type::Link;
  if (S_ISDIR(mode)) return DirEntry::Type::Directory;
  if (S_ISREG(mode)) return DirEntry::Type::File;
  return DirEntry::Type::Other;
}

}  // namespace

Files::Files(std::string resourcesDir, std::string documentsDir, std::string temporaryDir,
             const AppIdentity& app, DirectoryMarks marks)
    : resources_(std::move(resourcesDir)) {
  // A tag name selects the claiming route, which may settle on a sibling directory. Without one
  // the directory is used as asked, and only checked for being a writable directory.
  if (!documentsDir.empty() && !marks.documents.tagName.empty()) {
    claim(documentsDir, marks.documents, app, documents_, documentsUsable_);
  } else if (!documentsDir.empty()) {
    documents_ = std::move(documentsDir);
    makeDirectories(documents_, 0755);
    std::string why;
    struct stat st {};
    if (::stat(documents_.c_str(), &st) != 0)
      why = errorText(errno);
    else if (!S_ISDIR(st.st_mode))
      why = errorText(ENOTDIR);
    else if (::access(documents_.c_str(), W_OK | X_OK) != 0)
      why = errorText(errno);
    // An existing directory that fails a check keeps its path, so dir() still names it while
    // usable() is false.
    documentsUsable_ = why.empty();
    if (!why.empty())
      problems_.push_back("cannot write into the documents directory " + documents_ + ": " + why);
  }
  // With no temporary directory asked for, its path stays empty, it stays unusable and no problem
  // is recorded.
  if (temporaryDir.empty()) return;
  DirectoryMark& temporary = marks.temporary;
  if (temporary.what.empty()) temporary.what = "temporary directory";
  // The marks were passed by value, so these defaults do not reach the caller's copy.
  if (temporary.tagName.empty()) {
    temporary.tagName = kCacheTagName;
    temporary.tagText =
        cacheTagText("# This file is a cache directory tag created by " + app.name + ".\n");
  }
  claim(temporaryDir, temporary, app, temporary_, temporaryUsable_);
}

void Files::claim(const std::string& wanted, const DirectoryMark& mark, const AppIdentity& app,
                  std::string& path, bool& usable) {
  PrivateDirectory claimed = claimPrivateDirectory(wanted, mark, app);
  // This may be the sibling rather than the wanted path. Problems are kept even when the directory
  // is usable, because falling back to the sibling is itself reported.
  path = std::move(claimed.path);
  usable = claimed.usable;
  for (auto& problem : claimed.problems) problems_.push_back(std::move(problem));
}

const std::string& Files::dir(BaseDir base) const {
  switch (base) {
    case BaseDir::Resources:
      return resources_;
    case BaseDir::Documents:
      return documents_;
    case BaseDir::Temporary:
      return temporary_;
  }
  return resources_;
}

std::optional<std::string> Files::pathFor(const std::string& name, BaseDir base) const {
  if (!isPlainName(name)) return std::nullopt;
  return dir(base) + "/" + name;
}

bool Files::usable(BaseDir base) const {
  switch (base) {
    case BaseDir::Resources:
      return true;
    case BaseDir::Documents:
      return documentsUsable_;
    case BaseDir::Temporary:
      return temporaryUsable_;
  }
  return false;
}

Result<std::string> Files::readAll(const std::string& path) const {
  return readRegularFile(path);
}

Result<Done> Files::writeAll(const std::string& path, const std::string& data) const {
  return replaceFile(path, data);
}

Result<std::vector<DirEntry>> Files::list(BaseDir base) const {
  const std::string& path = dir(base);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(path.c_str()), &::closedir);
  if (!d) return Error{ErrorKind::System, errorText(errno)};
  std::vector<DirEntry> entries;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call, as lstat on an entry may leave a value behind.
  errno = 0;
  while (dirent* e = ::readdir(d.get())) {
    DirEntry entry{e->d_name, DirEntry::Type::Other};
    struct stat st {};
    // lstat, so a link is reported as a link and never followed.
    if (::lstat((path + "/" + entry.name).c_str(), &st) == 0) entry.type = typeOf(st.st_mode);
    // An entry that lstat could not examine, such as one deleted meanwhile, is still listed, with
    // type Other.
    entries.push_back(std::move(entry));
    errno = 0;
  }
  if (errno != 0) return Error{ErrorKind::System, errorText(errno)};
  return entries;
}

Result<Done> Files::remove(const std::string& path) const {
  // unlink removes a link itself and refuses a directory (EISDIR), which is what we want.
  if (::unlink(path.c_str()) != 0) return Error{ErrorKind::System, errorText(errno)};
  return Done{};
}

}  // namespace drn
