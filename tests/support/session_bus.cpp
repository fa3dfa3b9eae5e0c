/*
 * Starts dbus-daemon on a socket in a short directory under /tmp and reads its address from a
 * pipe; a non-empty address is what running() goes by. startNotificationService then spawns a
 * python3 mock and polls the private bus until the notification name has an owner, and
 * notifications() picks the calls out of the mock's log file. Both children come from spawn and
 * end through stop, the mock before the bus.
 */
#include "tests/support/session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace drn::test {
namespace {

// Forks and runs args[0], which must be a path because execve does not search PATH. Input and
// error go to /dev/null, and so does output when outFd is negative. A failed execve shows only as
// the child's exit code 127.
int spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, int outFd) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(devNull);
  return pid;
}

// Waits without a deadline until the child has ended, so no zombie is left. The pid is then -1,
// and a second call does nothing.
void stop(int& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// Opens a connection for this one question. Any failure counts as "no owner", so a polling caller
// can simply ask again.
bool nameHasOwner(const std::string& address, const char* name) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return false;
  bool owned = false;
  // Being a bus client makes sd-bus send the Hello call that the daemon expects before any other
  // message.
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_start(bus) >= 0) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                           name) >= 0 &&
        sd_bus_message_read(reply, "b", &has) >= 0)
      owned = has != 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
  }
  sd_bus_flush_close_unref(bus);
  return owned;
}

}  // namespace

SessionBus::SessionBus(const std::string& dir) : dir_(dir), log_(dir + "/notifications.log") {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  // A socket's path is at most 107 bytes: the bus listens in a short directory of its own.
  char socketDir[] = "/tmp/drn-bus-XXXXXX";
  // mkdtemp writes the final name over the X's, hence a local array. If it fails, address_ stays
  // empty and running() is false.
  if (!::mkdtemp(socketDir)) return;
  socketDir_ = socketDir;
  daemon_ = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1",
                   "--address=unix:path=" + socketDir_ + "/bus"},
                  {}, out[1]);
  ::close(out[1]);
  // The daemon prints its address once it listens.
  std::string printed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The address may come in pieces, so they are gathered up to the first newline. Each poll lasts
  // at most a second, so the deadline is looked at again even while the daemon is silent.
  while (printed.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    printed.append(chunk, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (size_t end = printed.find('\n'); end != std::string::npos) address_ = printed.substr(0, end);
}

SessionBus::~SessionBus() {
  stop(mock_);
  stop(daemon_);
  // rmdir removes only an empty directory, so the socket has to go first.
  if (!socketDir_.empty()) {
    ::unlink((socketDir_ + "/bus").c_str());
    ::rmdir(socketDir_.c_str());
  }
}

bool SessionBus::startNotificationService() {
  if (!running()) return false;
  // Debian's Python modules load in the system's interpreter.
  mock_ =
      spawn({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", log_},
            {"DBUS_SESSION_BUS_ADDRESS=" + address_}, -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (nameHasOwner(address_, "org.freedesktop.Notifications")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::vector<std::string> SessionBus::notifications() const {
  std::vector<std::string> calls;
  std::ifstream in(log_);
  // Only lines with Notify as a separate word count. A log that does not exist yet gives an empty
  // list.
  for (std::string line; std::getline(in, line);)
    if (line.find(" Notify ") != std::string::npos) calls.push_back(line);
  return calls;
}

}  // namespace drn::test
