// One process at a time on a data directory, and what an earlier process left in it.
#include <gtest/gtest.h>

#include "platform/files/directory_lock.h"
#include "platform/prefs/prefs.h"
#include "tests/reliability/app_process.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;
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
  test::AppProcess first(shop, data.string(), "wait 60000\nquit\n");
  ASSERT_TRUE(first.waitForLine("Es diferente, vaciar y descargar"));
  const int listings = shop.requestCount("/api/shop/");

  test::AppProcess second(shop, data.string(), "wait 60000\nquit\n", true);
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
