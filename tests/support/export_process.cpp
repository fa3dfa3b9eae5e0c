/*
 * Runs the app binary as a child process and gathers its standard output and error through two
 * descriptors until both close or a deadline passes. The constructor builds the arguments and
 * environment, then forks; waitForError and finish both drive readSome, which appends to the
 * shared run_ and marks a closed stream with -1. finish reaps the child and clears pid_, so the
 * destructor kills only a child that was not finished.
 */
#include "tests/support/export_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace drn::test {
namespace {

std::string appBinary() {
  const char* fromCtest = std::getenv("DRN_APP_BINARY");
  return fromCtest ? fromCtest : DRN_BINARY_DIR "/drenlowe";
}

}  // namespace

ExportProcess::ExportProcess(shop::SampleShop& shop, const std::string& dataDir,
                             const std::vector<std::string>& args, bool errorToTerminal) {
  std::vector<std::string> argv = {appBinary(), "--data-dir", dataDir};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  // Inherited settings with this prefix are dropped, so one exported in the shell that runs the
  // tests cannot reach the child.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("DRENLOWE_", 0) != 0) env.emplace_back(*e);
  env.push_back("DRENLOWE_SHOP_ORIGIN=" + shop.origin());
  env.push_back("DRENLOWE_SHOP_TOKEN=" + shop.token());
  env.push_back("DRENLOWE_PRIVACY_URL=" + shop.origin() + "/p/politica-de-privacidad.html");
  env.push_back("DRENLOWE_FAN_POLICY_URL=" + shop.origin() + "/site/en-US/fan-art-policy");
  env.push_back("DRENLOWE_AD_KEY=" + std::string(48, 'a'));
  env.push_back("DRENLOWE_CA_FILE=" + shop.caFile());
  // execve wants arrays of mutable pointers ended by a null. They point into argv and env, so
  // neither vector may change from here on.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (errorToTerminal ? ::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0
                      : ::pipe2(err, O_CLOEXEC) != 0)
    return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

ExportProcess::~ExportProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

void ExportProcess::readSome(int timeoutMs) {
  // poll skips a negative descriptor and leaves its revents at 0, so a stream that has already
  // closed is passed over below.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs) <= 0) return;
  char chunk[65536];
  for (int k = 0; k < 2; ++k) {
    if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = ::read(fds[k].fd, chunk, sizeof chunk);
    if (n > 0) (k == 0 ? run_.out : run_.err).append(chunk, static_cast<size_t>(n));
    // A pipe ends with a read of 0, a pseudo-terminal on Linux with an EIO error; both count as
    // the end of the stream.
    if (n <= 0) {
      ::close(fds[k].fd);
      (k == 0 ? out_ : err_) = -1;
    }
  }
}

bool ExportProcess::waitForError(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The text is looked for before the stream's state, so text that came just before the close
  // still counts.
  while (run_.err.find(text) == std::string::npos) {
    if (err_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    readSome(50);
  }
  return true;
}

ExportRun ExportProcess::finish(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline) readSome(50);
  if (pid_ <= 0) return run_;
  int status = 0;
  // A stream still open here means the deadline has passed, and the child is killed so that
  // waitpid can return.
  if (out_ >= 0 || err_ >= 0) ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal has no exit status and gives -1; one whose execve failed gives 127.
  run_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run_;
}

}  // namespace drn::test
