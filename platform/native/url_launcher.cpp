#include "platform/native/url_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace drn {

// The app's environment without its own settings: the shop token among them is for the shop alone.
std::vector<char*> browserEnvironment(const std::string& prefix) {
  std::vector<char*> kept;
  for (char** variable = environ; *variable; ++variable)
    if (prefix.empty() || std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0)
      kept.push_back(*variable);
  kept.push_back(nullptr);
  return kept;
}

bool launchDesktopBrowser(const std::string& url, const std::string& environmentPrefix) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  std::vector<char*> environment = browserEnvironment(environmentPrefix);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environment.data()) != 0)
    return false;
  // The browser outlives the call; a detached waiter collects the child so no zombie is left.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace drn
