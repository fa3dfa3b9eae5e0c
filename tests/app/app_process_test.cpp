// The real app binary as a user starts it: what it prints for --version and --help, and how it
// ends when it cannot open a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace drn {
namespace {

using Clock = std::chrono::steady_clock;

std::string appBinary() {
  const char* fromCtest = std::getenv("DRN_APP_BINARY");
  return fromCtest ? fromCtest : DRN_BINARY_DIR "/drenlowe";
}

struct Finished {
  bool exited = false;  // false: still running at the deadline, then killed
  int code = -1;
  std::string out, err;
};

// Runs the app with `args` and an environment of only the test runner's basics plus `env`,
// reading its output until it ends or `timeoutMs` has passed.
Finished runApp(const std::vector<std::string>& args, const std::vector<std::string>& env,
                int timeoutMs = 10000) {
  std::vector<std::string> argStore = {appBinary()};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e)
    for (std::string_view keep : {"PATH=", "HOME=", "LANG=", "ASAN_OPTIONS=", "LSAN_OPTIONS=",
                                  "UBSAN_OPTIONS=", "LP_NUM_THREADS="})
      if (std::string_view(*e).rfind(keep, 0) == 0) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  Finished f;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return f;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&f.out, &f.err};
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || ::poll(fds, 2, static_cast<int>(left)) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (open > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    ::waitpid(pid, &status, 0);
    f.exited = WIFEXITED(status);
    f.code = f.exited ? WEXITSTATUS(status) : -1;
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  return f;
}

// Settings that pass the start-up checks; nothing is ever fetched from them here.
std::vector<std::string> settingsEnv() {
  return {"DRENLOWE_SHOP_ORIGIN=https://127.0.0.1:9",
          "DRENLOWE_SHOP_TOKEN=" + std::string(64, '0'),
          "DRENLOWE_PRIVACY_URL=https://127.0.0.1:9/p/politica-de-privacidad.html",
          "DRENLOWE_FAN_POLICY_URL=https://127.0.0.1:9/site/en-US/fan-art-policy",
          "DRENLOWE_AD_KEY=" + std::string(48, 'a'),
          "SDL_AUDIODRIVER=dummy"};
}

TEST(AppProcess, VersionAndHelpPrintAndExitWithoutStarting) {
  // No settings and no display: neither is needed to answer these.
  const Finished version = runApp({"--version"}, {});
  ASSERT_TRUE(version.exited);
  EXPECT_EQ(version.code, 0) << version.err;
  EXPECT_EQ(version.out, "Drenlowe 1.0.5 (release)\n");

  const Finished help = runApp({"--help"}, {});
  ASSERT_TRUE(help.exited);
  EXPECT_EQ(help.code, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: drenlowe", 0), 0u) << help.out;
  for (const char* part : {"--version", "--script FILE", "shop_origin", "DRENLOWE_CA_FILE"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(help.err, "");
}

TEST(AppProcess, StopsWithAMessageWhenNoDisplayAnswers) {
  if (::access("/tmp/.X11-unix/X99", F_OK) == 0) GTEST_SKIP() << "an X server listens on :99";
  // SDL left to choose falls through to a driver that draws nowhere; x11 named fails outright.
  for (const char* driver : {"", "x11"}) {
    SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
    std::vector<std::string> env = settingsEnv();
    env.push_back("DISPLAY=:99");
    if (*driver) env.push_back(std::string("SDL_VIDEODRIVER=") + driver);
    const Finished f = runApp({"--data-dir", test::makeTempDir("no-window")}, env);
    ASSERT_TRUE(f.exited) << "still running without a window; stderr: " << f.err;
    EXPECT_EQ(f.code, 3) << f.err;
    EXPECT_NE(f.err.find("drenlowe: no window can be opened"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("DISPLAY=:99"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("--headless"), std::string::npos) << f.err;
  }
}

}  // namespace
}  // namespace drn
