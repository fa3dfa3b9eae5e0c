#include "platform/files/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files/file_io.h"

namespace drn {

namespace {

// From the cache-directory tagging convention: tools that skip caches look for this line.
constexpr std::string_view kSignature = "Signature: 8a477f597d28d172789f06886806bc55";

std::string tagText(const std::string& appName) {
  return std::string(kSignature) +
         "\n"
         "# This file is a cache directory tag created by " +
         appName +
         " for its downloaded pictures.\n"
         "# " +
         appName +
         " empties this directory when the pictures are out of date.\n"
         "# For information about cache directory tags, see https://bford.info/cachedir/\n";
}

void makeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
}

// Why `path`, which exists, is not the app's own; nothing when it is.
std::optional<std::string> notOurs(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "it is not a directory";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (!hasCacheTag(path))
    return std::string("the app did not make it (it has no ") + kCacheTagName + ")";
  return std::nullopt;
}

enum class Claim { Ours, NotOurs, Unusable };

// Makes `path` as the app's own, or checks that the one there is. `problem` says what is wrong.
Claim claim(const std::string& path, const AppIdentity& app, std::string& problem) {
  makeParents(path);
  if (::mkdir(path.c_str(), 0700) == 0) {
    auto tagged = replaceFile(path + "/" + kCacheTagName, tagText(app.name));
    if (tagged) return Claim::Ours;
    problem = "cannot write into the temporary directory " + path + ": " + tagged.error;
    return Claim::Unusable;
  }
  if (errno != EEXIST) {
    problem = "cannot make the temporary directory " + path + ": " + std::strerror(errno);
    return Claim::Unusable;
  }
  if (auto why = notOurs(path)) {
    problem = "the temporary directory " + path + " is left alone: " + *why;
    return Claim::NotOurs;
  }
  // Ours, so nobody else should read it: keep it private even if its mode was widened.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0700);
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    problem = "cannot write into the temporary directory " + path + ": " + std::strerror(errno);
    return Claim::Unusable;
  }
  return Claim::Ours;
}

}  // namespace

bool hasCacheTag(const std::string& dir) {
  auto tag = readRegularFile(dir + "/" + kCacheTagName, 4096, false);
  return tag.ok && std::string_view(tag.data).substr(0, kSignature.size()) == kSignature;
}

std::string privateDirectorySibling(const std::string& wanted, const AppIdentity& app) {
  return wanted + "-" + app.folder;
}

PrivateDirectory claimPrivateDirectory(const std::string& wanted, const AppIdentity& app) {
  PrivateDirectory out;
  std::string problem;
  Claim first = claim(wanted, app, problem);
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
  Claim second = claim(sibling, app, problem);
  out.usable = second == Claim::Ours;
  if (!problem.empty()) out.problems.push_back(problem);
  return out;
}

}  // namespace drn
