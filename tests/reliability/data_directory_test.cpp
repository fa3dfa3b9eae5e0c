// One process at a time on a data directory, and what an earlier process left in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/files/directory_lock.h"
#include "platform/net/http_client.h"
#include "platform/prefs/prefs.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/app_process.h"
#include "tests/support/recording_check.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;
using test::TestAppOptions;
using test::fs::path;

void storeConsent(const path& data) {
  test::fs::create_directories(data / "documents");
  Prefs((data / "documents" / "preferences.txt").string()).set("app", "myString", "true");
}

// A second app on the same data directory stops at once, saying why, and asks the shop for
// nothing; once the first is killed, the kernel has let go of its lock and the next launch runs.
TEST(DataDirectory, ASecondProcessStopsAtOnceAndAKilledOneLetsGo) {
  ASSERT_TRUE(test::fs::exists(test::appBinary())) << test::appBinary();
  shop::SampleShop shop;
  const path data = path(test::makeTempDir("one-instance")) / "data";
  storeConsent(data);
  test::AppProcess first(test::AppProcess::scripted(shop, data.string(), "wait 60000\nquit\n"));
  ASSERT_TRUE(first.waitForLine("Es diferente, vaciar y descargar"));
  const int listings = shop.requestCount("/api/shop/");

  test::AppProcess second(
      test::AppProcess::scripted(shop, data.string(), "wait 60000\nquit\n", true));
  const std::optional<int> exitCode = second.waitForExit(15000);
  ASSERT_TRUE(exitCode.has_value()) << "the second app kept running beside the first";
  EXPECT_NE(*exitCode, 0);
  EXPECT_NE(second.output().find("another process is using the data directory " +
                                 (data / "documents").string()),
            std::string::npos)
      << second.output();
  EXPECT_EQ(shop.requestCount("/api/shop/"), listings);

  first.kill();
  std::string error;
  EXPECT_NE(DirectoryLock::acquire((data / "documents").string(), DirectoryLock::Wait::No, error),
            nullptr)
      << error;
}

// A lock file that is not a regular file stops the start as a lock held elsewhere does: a message
// that names it, exit code 1, and no request to the shop. The app never runs without the lock.
TEST(DataDirectory, ALockFileThatIsNoRegularFileStopsTheStart) {
  struct Case {
    const char* what;
    std::function<void(const path& lock)> plant;
  };
  const Case cases[] = {
      {"a directory", [](const path& lock) { test::fs::create_directory(lock); }},
      {"a link",
       [](const path& lock) { test::fs::create_symlink(lock.parent_path() / "x", lock); }},
      {"a FIFO", [](const path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
  };
  shop::SampleShop shop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const path data = path(test::makeTempDir("odd-lock")) / "data";
    { TestApp seed({.dataDir = data.string(), .startShop = false}); }
    test::fs::remove(data / "documents" / DirectoryLock::kFileName);
    const path lock = data / "documents" / DirectoryLock::kFileName;
    c.plant(lock);
    test::AppProcess app(
        test::AppProcess::scripted(shop, data.string(), "wait 60000\nquit\n", true));
    const std::optional<int> exitCode = app.waitForExit(15000);
    ASSERT_TRUE(exitCode.has_value()) << "the app ran without its lock";
    EXPECT_EQ(*exitCode, 1);
    EXPECT_NE(app.output().find(lock.string() + " is not a regular file"), std::string::npos)
        << app.output();
    EXPECT_EQ(shop.requestCount("/api/shop/"), 0);
  }
}

// The lock is held until the last file is written: a download whose check is still running when
// the app ends is renamed into place before an export waiting on the data directory can take it
// (and remove the partial file as a leftover, or reuse its name). The check watches for the
// export getting in, for longer than it takes when the lock is let go early.
TEST(DataDirectory, TheLockIsHeldUntilTheLastDownloadIsRenamed) {
  shop::SampleShop shop;
  const path data = path(test::makeTempDir("last-write")) / "data";
  auto app =
      std::make_unique<TestApp>(TestAppOptions{.dataDir = data.string(), .sharedShop = &shop});
  const std::string tmp = app->tempDir();

  std::mutex m;
  std::condition_variable cv;
  bool checking = false;
  bool takenBeforeRename = false;
  // The verdict waits here; the body's hidden partial file is the one of its name.
  auto check = [&]() {
    std::string partial;
    for (const auto& entry : test::fs::directory_iterator(tmp))
      if (entry.path().filename().string().rfind(".probe.png.part-", 0) == 0)
        partial = entry.path().string();
    {
      std::lock_guard<std::mutex> hold(m);
      checking = true;
    }
    cv.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!test::fs::exists(partial) || shop.requestCount("/api/shop/") > 0) {
        takenBeforeRename = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::string();
  };
  app->p().http.download(
      shop.origin() + "/images/1/background.png", "GET", {}, "probe.png", tmp,
      [](const DownloadResult&) {}, {},
      [&] { return std::make_unique<test::CheckAtTheEnd>(check); });

  test::AppProcess waiting(test::AppProcess::withShop(
      shop, data.string(),
      {"--export-shop", (data.parent_path() / "shop.png").string(), "--wait"}));
  ASSERT_TRUE(waiting.waitForError("waiting for the app"));
  {
    std::unique_lock<std::mutex> hold(m);
    ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(30), [&] { return checking; }));
  }
  app.reset();
  EXPECT_FALSE(takenBeforeRename);
  EXPECT_TRUE(test::fs::exists(path(tmp) / "probe.png"));
  test::ProcessRun run = waiting.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The hidden partial files of downloads a killed process was in the middle of are removed when
// the next one starts; files that only look like them stay.
TEST(DataDirectory, PartialDownloadsOfAnEarlierProcessAreRemovedAtStart) {
  const path data = path(test::makeTempDir("leftovers")) / "data";
  { TestApp seed({.dataDir = data.string(), .startShop = false}); }
  const path tmp = data / "tmp";
  const char* leftovers[] = {".imagebackground3.png.part-17", ".featuredbackground2.png.part-4-1",
                             ".imagebackground12.png.part-0"};
  const char* lookalikes[] = {"notes.part-3", ".imagebackground1.png.part-x", ".part-5",
                              ".picture.png.part-2-3-4"};
  for (const char* name : leftovers) test::spit(tmp / name, "half a picture");
  for (const char* name : lookalikes) test::spit(tmp / name, "keep");
  TestApp t({.dataDir = data.string(), .startShop = false});
  for (const char* name : leftovers) EXPECT_FALSE(test::fs::exists(tmp / name)) << name;
  for (const char* name : lookalikes) EXPECT_TRUE(test::fs::exists(tmp / name)) << name;
}

}  // namespace
}  // namespace drn
