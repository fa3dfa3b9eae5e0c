/*
 * Works out as path strings where an app's resources, documents, temporary files and preferences
 * belong. A directory passed in wins; otherwise environment variables are consulted, and then
 * defaults under the home directory or around the executable.
 */
#include "platform/host/app_directories.h"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace drn {

namespace {

std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Tries HOME, then the user database, then ".", so the result is not empty when HOME is unset.
// pw_dir points into `buffer`, and the returned string copies it before the buffer goes.
std::string homeDirectory() {
  std::string home = envOrEmpty("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return ".";
}

// An XDG base directory: the variable when it holds an absolute path (relative ones are to be
// ignored), else the default under the home directory.
std::string xdgHome(const char* variable, const char* defaultUnderHome) {
  std::string value = envOrEmpty(variable);
  if (!value.empty() && value.front() == '/') return value;
  return homeDirectory() + "/" + defaultUnderHome;
}

// A lone "/" survives, while "/data//" becomes "/data".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string defaultResourcesDir(const AppIdentity& app) {
  std::string fromEnv = app.environmentPrefix.empty()
                            ? ""
                            : envOrEmpty((app.environmentPrefix + "RESOURCES").c_str());
  if (!fromEnv.empty()) return withoutTrailingSlash(fromEnv);
  // SDL allocates this string and may return null; it is copied into `dir` before being freed.
  char* base = SDL_GetBasePath();
  std::string dir = withoutTrailingSlash(base ? std::string(base) : std::string("./"));
  SDL_free(base);
  // Beside the executable in a build; an installed one (PREFIX/bin) has them in
  // PREFIX/share/<its folder>.
  std::error_code ec;
  const std::string beside = dir + "/resources";
  const std::string installed = dir + "/../share/" + app.folder;
  // The error_code overloads make a failed lookup count as "no" instead of throwing. With neither
  // directory present, the path beside the executable is returned anyway, so callers may get one
  // that does not exist.
  if (!std::filesystem::is_directory(beside, ec) && std::filesystem::is_directory(installed, ec))
    return installed;
  return beside;
}

}  // namespace

AppDirectories resolveAppDirectories(const AppIdentity& app, const std::string& dataDir,
                                     const std::string& resourcesDir) {
  AppDirectories dirs;
  dirs.resources =
      resourcesDir.empty() ? defaultResourcesDir(app) : withoutTrailingSlash(resourcesDir);
  if (!dataDir.empty()) {
    std::string root = withoutTrailingSlash(dataDir);
    dirs.documents = root + "/documents";
    dirs.temporary = root + "/tmp";
  } else {
    dirs.documents = xdgHome("XDG_DATA_HOME", ".local/share") + "/" + app.folder;
    dirs.temporary = xdgHome("XDG_CACHE_HOME", ".cache") + "/" + app.folder + "/tmp";
  }
  dirs.prefsFile = dirs.documents + "/preferences.txt";
  return dirs;
}

}  // namespace drn
