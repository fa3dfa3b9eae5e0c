#pragma once
// The app binary run as a real process, headless, against a sample shop: its console log read
// line by line from a pipe, killed or waited for by the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/reliability/reliability_helpers.h"
#include "tools/sample-shop/sample_shop.h"

extern char** environ;

namespace drn::test {

inline std::string appBinary() {
  const char* fromCtest = std::getenv("DRN_APP_BINARY");
  return fromCtest ? fromCtest : DRN_BINARY_DIR "/drenlowe";
}

class AppProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // `withErrors`: the process's error output comes through the same pipe as its log.
  AppProcess(shop::SampleShop& shop, const std::string& dataDir, const std::string& script,
             bool withErrors = false) {
    const std::string scriptFile = dataDir + "-script.txt";
    spit(scriptFile, script);
    std::vector<std::string> args = {appBinary(), "--headless", "--data-dir",
                                     dataDir,     "--script",   scriptFile};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("DRENLOWE_", 0) != 0) env.emplace_back(*e);
    env.push_back("DRENLOWE_SHOP_ORIGIN=" + shop.origin());
    env.push_back("DRENLOWE_SHOP_TOKEN=" + shop.token());
    env.push_back("DRENLOWE_PRIVACY_URL=" + shop.origin() + "/p/politica-de-privacidad.html");
    env.push_back("DRENLOWE_FAN_POLICY_URL=" + shop.origin() + "/site/en-US/fan-art-policy");
    env.push_back("DRENLOWE_AD_KEY=" + std::string(48, 'a'));
    env.push_back("DRENLOWE_CA_FILE=" + shop.caFile());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    // Made before the fork: the child only execs.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(withErrors ? out[1] : devNull, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(devNull);
    out_ = out[0];
    started_ = Clock::now();
  }
  ~AppProcess() {
    kill();
    if (out_ >= 0) ::close(out_);
  }
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool running() const { return pid_ > 0; }
  Clock::time_point started() const { return started_; }

  // Reads the log until the `nth` line containing `text` (true), the process ends or the time
  // runs out (false).
  bool waitForLine(const std::string& text, int nth = 1, int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t start = 0;
      for (size_t end; (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1)
        if (buffer_.substr(start, end - start).find(text) != std::string::npos && ++seen_ >= nth) {
          buffer_.erase(0, end + 1);
          return true;
        }
      buffer_.erase(0, start);
      if (!readSome(deadline)) return false;
    }
  }

  // Waits for the process to end by itself: its exit code, or nothing when it did not end in
  // time (it is killed then). Everything it wrote is in output().
  std::optional<int> waitForExit(int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (readSome(deadline)) {
    }
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill();
    return std::nullopt;
  }
  const std::string& output() const { return all_; }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  // False at the end of the output or the deadline.
  bool readSome(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    all_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string all_;
  int seen_ = 0;
  Clock::time_point started_;
};

}  // namespace drn::test
