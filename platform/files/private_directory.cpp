#include "platform/files/private_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/files/file_io.h"
#include "platform/files/files.h"

namespace drn {

namespace {

// A tag is a few lines; a bigger file is not one of ours, and is not read whole to find out.
constexpr size_t kMaxTagBytes = 4096;

void makeParents(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), mode);
}

DirEntry::Type typeOf(mode_t mode) {
  if (S_ISLNK(mode)) return DirEntry::Type::Link;
  if (S_ISDIR(mode)) return DirEntry::Type::Directory;
  if (S_ISREG(mode)) return DirEntry::Type::File;
  return DirEntry::Type::Other;
}

// The first entry of `path` that is not the app's own, or nothing when all are (an empty directory
// too). An entry that cannot be listed or looked at counts as not the app's.
std::optional<std::string> firstForeignEntry(const std::string& path, const DirectoryMark& mark) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(path.c_str()), &::closedir);
  if (!d) return std::string(std::strerror(errno));
  errno = 0;
  while (dirent* e = ::readdir(d.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) return name;
    DirEntry entry{name, typeOf(st.st_mode)};
    if (!mark.isOwnEntry || !mark.isOwnEntry(entry, full)) return name;
    errno = 0;
  }
  if (errno != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

// Why `path`, which exists, is not the app's own; nothing when it is. `adopt` is set when it is an
// untagged one of an earlier version's, to be tagged now.
std::optional<std::string> notOurs(const std::string& path, const DirectoryMark& mark,
                                   bool& adopt) {
  adopt = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "it is not a directory";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (hasOwnTag(path, mark)) return std::nullopt;
  struct stat tag {};
  const bool tagged = ::lstat((path + "/" + mark.tagName).c_str(), &tag) == 0;
  if (tagged) return "its " + mark.tagName + " is not the app's (another program made it)";
  if (auto foreign = firstForeignEntry(path, mark))
    return "the app did not make it (it has no " + mark.tagName + ", and holds " + *foreign +
           ", which is not the app's)";
  adopt = true;
  return std::nullopt;
}

enum class Claim { Ours, NotOurs, Unusable };

// Makes `path` as the app's own, or checks that the one there is. `problem` says what is wrong.
Claim claim(const std::string& path, const DirectoryMark& mark, std::string& problem) {
  makeParents(path, mark.mode);
  const std::string tagPath = path + "/" + mark.tagName;
  if (::mkdir(path.c_str(), mark.mode) == 0) {
    auto tagged = replaceFile(tagPath, mark.tagText);
    if (tagged) return Claim::Ours;
    problem = "cannot write into the " + mark.what + " " + path + ": " + tagged.message();
    return Claim::Unusable;
  }
  if (errno != EEXIST) {
    problem = "cannot make the " + mark.what + " " + path + ": " + std::strerror(errno);
    return Claim::Unusable;
  }
  bool adopt = false;
  if (auto why = notOurs(path, mark, adopt)) {
    problem = "the " + mark.what + " " + path + " is left alone: " + *why;
    return Claim::NotOurs;
  }
  // Ours, so nobody else should read it: keep it private even if its mode was widened.
  struct stat st {};
  if (mark.keepPrivate && ::lstat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
    ::chmod(path.c_str(), mark.mode);
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    problem = "cannot write into the " + mark.what + " " + path + ": " + std::strerror(errno);
    return Claim::Unusable;
  }
  if (adopt) {
    auto tagged = replaceFile(tagPath, mark.tagText);
    if (!tagged) {
      problem = "cannot write into the " + mark.what + " " + path + ": " + tagged.message();
      return Claim::Unusable;
    }
  }
  return Claim::Ours;
}

}  // namespace

std::string cacheTagText(const std::string& text) {
  return std::string(kCacheTagSignature) + "\n" + text;
}

bool hasOwnTag(const std::string& dir, const DirectoryMark& mark) {
  if (mark.tagText.empty()) return false;
  auto tag = readRegularFile(dir + "/" + mark.tagName, kMaxTagBytes, false);
  return tag && std::string_view(*tag).substr(0, mark.tagText.size()) == mark.tagText;
}

std::string privateDirectorySibling(const std::string& wanted, const AppIdentity& app) {
  return wanted + "-" + app.folder;
}

PrivateDirectory claimPrivateDirectory(const std::string& wanted, const DirectoryMark& mark,
                                       const AppIdentity& app) {
  PrivateDirectory out;
  std::string problem;
  Claim first = claim(wanted, mark, problem);
  if (first != Claim::NotOurs) {
    out.path = wanted;
    out.usable = first == Claim::Ours;
    if (!problem.empty()) out.problems.push_back(problem);
    return out;
  }
  const std::string sibling = privateDirectorySibling(wanted, app);
  out.problems.push_back(problem + "; using " + sibling + " instead");
  out.path = sibling;
  problem.clear();
  Claim second = claim(sibling, mark, problem);
  out.usable = second == Claim::Ours;
  if (!problem.empty()) out.problems.push_back(problem);
  return out;
}

}  // namespace drn
