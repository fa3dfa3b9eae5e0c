// A documents directory the app may not write into: the history is off, the commands say so, and
// nothing is made there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/history/history_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace drn::test {
namespace {

namespace fs = std::filesystem;

struct UserRun {
  int exitCode = -1;
  std::string err;
};

// Runs the app's binary with `args`; as root, under the unprivileged "nobody" (root writes into
// read-only directories all the same).
UserRun runAsUser(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DRN_BINARY_DIR "/drenlowe"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], STDERR_FILENO);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    ::execve(cargv[0], cargv.data(), environ);
    ::_exit(127);
  }
  ::close(err[1]);
  UserRun run;
  char chunk[4096];
  for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;) run.err.append(chunk, n);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(HistoryReadOnly, TheCommandsSaySoAndMakeNothing) {
  const std::string dir = makeTempDir("history-read-only");
  // Settings that parse; the shop they name is never asked.
  const std::string settings = dir + "-settings.conf";
  std::ofstream(settings) << "shop_origin = https://127.0.0.1:9\nshop_token = "
                          << std::string(64, 'a') << "\nprivacy_url = https://127.0.0.1:9/p\n"
                          << "fan_policy_url = https://127.0.0.1:9/f\nad_key = "
                          << std::string(48, 'a') << "\n";
  ::chmod(settings.c_str(), 0644);
  fs::create_directories(dir + "/documents");
  fs::create_directories(dir + "/tmp");
  ::chmod((dir + "/documents").c_str(), 0555);
  ::chmod((dir + "/tmp").c_str(), 0555);
  ::chmod(dir.c_str(), 0555);
  const UserRun check = runAsUser({"--check", "--data-dir", dir, "--config", settings});
  const UserRun wish = runAsUser({"--wish", "Anything", "--data-dir", dir});
  const UserRun history = runAsUser({"--history", "--data-dir", dir});
  ::chmod(dir.c_str(), 0755);
  ::chmod((dir + "/documents").c_str(), 0755);
  ::chmod((dir + "/tmp").c_str(), 0755);
  // --check gives up before it asks the shop for anything: there is nowhere to record.
  EXPECT_EQ(check.exitCode, 6) << check.err;
  EXPECT_NE(check.err.find("the history cannot be kept"), std::string::npos) << check.err;
  EXPECT_EQ(wish.exitCode, 1) << wish.err;
  EXPECT_EQ(history.exitCode, 1) << history.err;
  EXPECT_NE(history.err.find("the history cannot be kept"), std::string::npos) << history.err;
  EXPECT_FALSE(fs::exists(historyFile(dir + "/documents")));
}

}  // namespace
}  // namespace drn::test
