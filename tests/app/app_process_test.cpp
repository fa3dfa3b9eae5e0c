// The real app binary as a user starts it: what it prints for --version and --help, and how it
// ends when it cannot open a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/directory_lock.h"
#include "platform/prefs/prefs.h"
#include "tests/support/app_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

using test::ProcessRun;

// Runs `program` with `args` and an environment of only the test runner's basics plus `env`,
// reading its output until it ends or `timeoutMs` has passed. With `stopWhen`, it is killed as
// soon as that holds.
ProcessRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int timeoutMs = 10000,
                      const std::function<bool()>& stopWhen = {}) {
  return test::AppProcess({program, args, test::basicEnvironment(env)}).finish(timeoutMs, stopWhen);
}

ProcessRun runApp(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  int timeoutMs = 10000) {
  return runProgram(test::appBinary(), args, env, timeoutMs);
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
  const ProcessRun version = runApp({"--version"}, {});
  ASSERT_TRUE(version.exited());
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "Drenlowe 1.0.5 (release)\n");

  const ProcessRun help = runApp({"--help"}, {});
  ASSERT_TRUE(help.exited());
  EXPECT_EQ(help.exitCode, 0) << help.err;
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
    const ProcessRun f = runApp({"--data-dir", test::makeTempDir("no-window")}, env);
    ASSERT_TRUE(f.exited()) << "still running without a window; stderr: " << f.err;
    EXPECT_EQ(f.exitCode, 3) << f.err;
    EXPECT_NE(f.err.find("drenlowe: no window can be opened"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("DISPLAY=:99"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("--headless"), std::string::npos) << f.err;
  }
}

// What a user is told when something is wrong, each in the words that say what: the limit a
// --device size broke, the setting that is malformed, the HTTP status of a refused listing, and
// scripts/run saying "running headless" only when it starts the app so for want of a display.
TEST(AppProcess, MessagesSayWhatWentWrong) {
  shop::SampleShop shop;
  const std::string dir = test::makeTempDir("messages");
  // The sample shop's own settings, and a data directory where the consent is already stored.
  auto shopEnv = [&](const std::string& token) {
    return std::vector<std::string>{"DRENLOWE_SHOP_ORIGIN=" + shop.origin(),
                                    "DRENLOWE_SHOP_TOKEN=" + token,
                                    "DRENLOWE_PRIVACY_URL=" + shop.origin() + "/p/privacy.html",
                                    "DRENLOWE_FAN_POLICY_URL=" + shop.origin() + "/fan-policy",
                                    "DRENLOWE_AD_KEY=" + std::string(48, 'a'),
                                    "DRENLOWE_CA_FILE=" + shop.caFile(),
                                    "SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy"};
  };
  const std::string consented = dir + "/consented";
  std::filesystem::create_directories(consented + "/documents");
  Prefs(consented + "/documents/preferences.txt").set("app", "myString", "true");
  auto file = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  const std::string untilListingFails =
      file("listing.txt", "until-log Listing error 20000\nquit\n");
  const std::string quitAtOnce = file("quit.txt", "quit\n");
  const std::string adKeyFile = file("ad-key.conf", "ad_key = 123\n");
  auto without = [](std::vector<std::string> env, const std::string& prefix) {
    std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return env;
  };
  // The state and data of whatever scripts/run starts stay in the test's directory.
  const std::vector<std::string> homes = {"XDG_DATA_HOME=" + dir + "/data",
                                          "XDG_CACHE_HOME=" + dir + "/cache",
                                          "XDG_STATE_HOME=" + dir + "/state"};
  const std::string withShop = DRN_SOURCE_DIR "/scripts/with-sample-shop";

  struct Case {
    const char* label;
    std::string program;  // empty: the app
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    bool onError;          // the text is looked for on standard error, else on standard output
    const char* text;      // must be there
    const char* absent{};  // must not be, on either
  } cases[] = {
      {"a device wider than the limit",
       "",
       {"--device", "99999x99999", "--headless"},
       settingsEnv(),
       2,
       true,
       "--device 99999x99999: the width is 99999 pixels, more than the 16384 allowed",
       "expected WxH"},
      {"a device with no height",
       "",
       {"--device", "1080x0", "--headless"},
       settingsEnv(),
       2,
       true,
       "--device 1080x0: the height must be at least 1 pixel"},
      {"a device that is no size",
       "",
       {"--device", "big"},
       settingsEnv(),
       2,
       true,
       "--device big: expected WxH in pixels, such as 1080x2340"},
      {"an ad key of three digits in the environment",
       "",
       {"--headless"},
       [&] {
         auto env = without(settingsEnv(), "DRENLOWE_AD_KEY=");
         env.push_back("DRENLOWE_AD_KEY=123");
         return env;
       }(),
       2,
       true,
       "setting ad_key (DRENLOWE_AD_KEY): must be 48 lowercase hexadecimal characters"},
      {"an ad key of three digits in the settings file",
       "",
       {"--headless", "--config", adKeyFile},
       without(settingsEnv(), "DRENLOWE_AD_KEY="),
       2,
       true,
       "setting ad_key (DRENLOWE_AD_KEY): must be 48 lowercase hexadecimal characters"},
      {"a wrong token",
       "",
       {"--headless", "--data-dir", consented, "--script", untilListingFails},
       shopEnv(std::string(64, '0')),
       0,
       false,
       "Listing error: the response has no data list (HTTP status 401)"},
      {"scripts/run --version with no display",
       withShop,
       {DRN_BINARY_DIR, "--version"},
       homes,
       0,
       false,
       "Drenlowe 1.0.5",
       "running headless"},
      {"scripts/run --help with no display",
       withShop,
       {DRN_BINARY_DIR, "--help"},
       homes,
       0,
       false,
       "Usage: drenlowe",
       "running headless"},
      {"scripts/run with no display",
       withShop,
       {DRN_BINARY_DIR, "--script", quitAtOnce},
       [&] {
         auto env = homes;
         env.push_back("SDL_VIDEODRIVER=offscreen");
         return env;
       }(),
       0,
       true,
       "No display found: running headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessRun f = c.program.empty() ? runApp(c.args, c.env, 30000)
                                           : runProgram(c.program, c.args, c.env, 60000);
    ASSERT_TRUE(f.exited()) << "still running; stderr: " << f.err;
    EXPECT_EQ(f.exitCode, c.code) << f.err;
    const std::string& where = c.onError ? f.err : f.out;
    EXPECT_NE(where.find(c.text), std::string::npos)
        << "stdout: " << f.out << "\nstderr: " << f.err;
    if (c.absent) {
      EXPECT_EQ((f.out + f.err).find(c.absent), std::string::npos) << f.out << f.err;
    }
  }
}

// A private X server (Xvfb) on a display number it picks itself, for as long as the object lives.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb keeps, to say its number on
      const int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, STDERR_FILENO);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "640x480x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }  // empty: no server

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Started from a launcher, a second app sees no terminal: besides standard error, it says that
// the data directory is taken in the desktop's own dialog, and opens no window of its own.
TEST(AppProcess, ASecondInstanceWithAWindowSaysWhyInADialog) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string data = test::makeTempDir("second-instance");
  std::filesystem::create_directories(data + "/documents");
  std::string error;
  auto held = DirectoryLock::acquire(data + "/documents", DirectoryLock::Wait::No, error);
  ASSERT_NE(held, nullptr) << error;

  std::vector<std::string> env = settingsEnv();
  env.push_back("DISPLAY=" + display.name());
  env.push_back("SDL_VIDEODRIVER=x11");
  // The dialog's window is the only one the app makes, under the app's name.
  bool dialogSeen = false;
  auto dialogShown = [&] {
    return dialogSeen = runProgram("/usr/bin/xwininfo",
                                   {"-display", display.name(), "-name", "Drenlowe"}, {})
                            .exitCode == 0;
  };
  const ProcessRun f = runProgram(test::appBinary(), {"--data-dir", data}, env, 90000, dialogShown);
  EXPECT_TRUE(dialogSeen) << (f.exited() ? "it ended without a dialog" : "no dialog in 90 s")
                          << "; stderr: " << f.err;
  EXPECT_NE(f.err.find("another process is using the data directory " + data + "/documents"),
            std::string::npos)
      << f.err;

  // Without a window, standard error alone says it, and the app ends at once.
  const ProcessRun headless = runApp({"--headless", "--data-dir", data}, settingsEnv());
  ASSERT_TRUE(headless.exited()) << headless.err;
  EXPECT_EQ(headless.exitCode, 1);
  EXPECT_NE(headless.err.find("another process is using the data directory"), std::string::npos)
      << headless.err;
}

// A settings or trust-anchor file that cannot be read stops the start at once, exit code 2, with a
// message that names the file and why: a FIFO is never waited on, a file past its bound is not
// read, and a file named with --config must be there even when the environment gives every
// setting.
TEST(AppProcess, SettingsFilesThatCannotBeReadStopTheStartNamingThem) {
  const std::string dir = test::makeTempDir("settings-files");
  const std::string fifo = dir + "/fifo.pem", huge = dir + "/huge", missing = dir + "/none.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream out(huge);
    for (int k = 0; k < 200000; ++k) out << "# a comment line\n";
  }
  const std::string fifoData = dir + "/fifo-data";
  std::filesystem::create_directories(fifoData);
  ASSERT_EQ(::mkfifo((fifoData + "/drenlowe.conf").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args, env;
    std::string dataDir, message;
  };
  const Case cases[] = {
      {"--config names a missing file",
       {"--config", missing},
       {},
       "",
       "cannot read settings file " + missing + ": No such file or directory"},
      {"--config names a directory",
       {"--config", dir},
       {},
       "",
       "cannot read settings file " + dir + ": not a regular file"},
      {"--config names a FIFO",
       {"--config", fifo},
       {},
       "",
       "cannot read settings file " + fifo + ": not a regular file"},
      {"--config names a huge file",
       {"--config", huge},
       {},
       "",
       "cannot read settings file " + huge + ": larger than"},
      {"the data directory's settings file is a FIFO",
       {},
       {},
       fifoData,
       "cannot read settings file " + fifoData + "/drenlowe.conf: not a regular file"},
      {"ca_file is a FIFO",
       {},
       {"DRENLOWE_CA_FILE=" + fifo},
       "",
       "ca_file (DRENLOWE_CA_FILE): cannot read " + fifo + ": not a regular file"},
      {"ca_file is huge",
       {},
       {"DRENLOWE_CA_FILE=" + huge},
       "",
       "ca_file (DRENLOWE_CA_FILE): cannot read " + huge + ": larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--headless", "--data-dir",
                                     c.dataDir.empty() ? test::makeTempDir("settings") : c.dataDir};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = settingsEnv();
    env.insert(env.end(), c.env.begin(), c.env.end());
    const ProcessRun f = runApp(args, env);
    ASSERT_TRUE(f.exited()) << "still starting; stderr: " << f.err;
    EXPECT_EQ(f.exitCode, 2) << f.err;
    EXPECT_NE(f.err.find(c.message), std::string::npos) << f.err;
  }
}

}  // namespace
}  // namespace drn
