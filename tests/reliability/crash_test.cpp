// The real app process killed with SIGKILL at seeded random moments of a first launch (while the
// consent is written, while the marker is rewritten, while pictures download), then launched
// again: the consent store, the cached pictures and the next launch's build are all sound.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/display/display.h"
#include "platform/net/http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene_manager.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/app_process.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using shop::SampleShop;
using test::appBinary;
using test::AppProcess;
using test::TestApp;
using test::fs::path;

constexpr unsigned kSeed = 20251223;

// The consent store holds one of the three things it may hold.
void expectConsentStoreSound(const std::string& dataDir, const std::string& label) {
  Prefs prefs(dataDir + "/documents/preferences.txt");
  auto value = prefs.get("app", "myString");
  EXPECT_TRUE(!value || *value == "true" || *value == "false")
      << label << ": the consent store holds \"" << *value << "\"";
}

// After a crash: every cached picture on disk is whole, and the next launch either builds from
// the cache or downloads again, ending with every tile's own picture.
void expectNextLaunchSound(SampleShop& shop, const std::string& dataDir, const std::string& label) {
  expectConsentStoreSound(dataDir, label);
  EXPECT_EQ(test::brokenCachedPictures(path(dataDir) / "tmp", shop), std::vector<std::string>{})
      << label;
  TestApp t({.storedConsent = std::nullopt, .dataDir = dataDir, .sharedShop = &shop});
  t.toDashboard();
  const bool fromCache = t.log().contains("Es igual, no descargar nada");
  EXPECT_TRUE(fromCache || t.log().contains("Es diferente, vaciar y descargar")) << label;
  std::printf("%s: next launch %s\n", label.c_str(),
              fromCache ? "built from the cache" : "downloaded again");
  ASSERT_TRUE(t.waitForTiles()) << label;
  for (int k = 1; k <= shop.itemCount(); ++k) {
    auto* picture = dynamic_cast<Image*>(t.find("shopItem" + std::to_string(k)));
    ASSERT_NE(picture, nullptr) << label << ", tile " << k;
    EXPECT_TRUE(test::tilePictureSound(*picture, t.p().display.metrics()))
        << label << ", tile " << k;
    EXPECT_TRUE(test::slurp(path(t.tempDir()) / ImageCache::tileFile(k)) ==
                shop.pictureBody(k, "background"))
        << label << (fromCache ? " (from cache)" : " (downloaded)") << ", tile " << k;
  }
}

void storeConsent(const std::string& dataDir) {
  test::fs::create_directories(path(dataDir) / "documents");
  Prefs(dataDir + "/documents/preferences.txt").set("app", "myString", "true");
}

TEST(Crash, KilledAroundTheConsentWriteLeavesTrueOrNoValue) {
  ASSERT_TRUE(test::fs::exists(appBinary())) << appBinary();
  SampleShop shop;
  // Where "YES, I AGREE" lies, from the consent screen's own layout.
  float agreeX = 0, agreeY = 0;
  {
    TestApp layout({.storedConsent = std::nullopt, .startShop = false});
    layout.start();
    layout.advance(20);
    auto b = layout.find("agree")->contentBounds();
    agreeX = b.x + b.w / 2;
    agreeY = b.y + b.h / 2;
  }
  const std::string script = "wait 100\ntap " + std::to_string(agreeX) + " " +
                             std::to_string(agreeY) + "\nwait 5000\nquit\n";
  std::mt19937 random(kSeed);
  int stored = 0, unset = 0;
  for (int round = 0; round < 5; ++round) {
    const std::string dir = test::makeTempDir("consent-crash");
    const int delayMs = std::uniform_int_distribution<int>(50, 900)(random);
    const std::string label = "consent round " + std::to_string(round) + ", killed after " +
                              std::to_string(delayMs) + " ms (seed " + std::to_string(kSeed) + ")";
    {
      AppProcess app(AppProcess::scripted(shop, dir, script));
      ASSERT_TRUE(app.running());
      std::this_thread::sleep_until(app.started() + std::chrono::milliseconds(delayMs));
      app.kill();
    }
    expectConsentStoreSound(dir, label);
    auto value = Prefs(dir + "/documents/preferences.txt").get("app", "myString");
    (value ? stored : unset) += 1;
    // Launched again: the consent screen comes back exactly when no choice was stored.
    TestApp again({.storedConsent = std::nullopt, .dataDir = dir, .startShop = false});
    again.start();
    again.advance(20);
    EXPECT_EQ(again.p().scenes.currentName() == "gdpr", !value) << label;
  }
  std::printf("consent kills: %d after the write, %d before it\n", stored, unset);
}

TEST(Crash, KilledDuringTheMarkerRewriteLeavesASoundCache) {
  SampleShop shop;
  std::mt19937 random(kSeed + 1);
  for (int round = 0; round < 3; ++round) {
    const std::string dir = test::makeTempDir("marker-crash");
    storeConsent(dir);
    const int delayUs = std::uniform_int_distribution<int>(0, 400)(random);
    const std::string label = "marker round " + std::to_string(round) + ", killed " +
                              std::to_string(delayUs) + " us after the decision (seed " +
                              std::to_string(kSeed + 1) + ")";
    {
      AppProcess app(AppProcess::scripted(shop, dir, "wait 20000\nquit\n"));
      ASSERT_TRUE(app.waitForLine("Es diferente, vaciar y descargar")) << label;
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      app.kill();
    }
    const std::string marker = test::slurp(path(dir) / "documents" / "urlToCompare.txt");
    const std::string first = shop.origin() + "/images/1/background.png";
    // The seed's text (not rewritten yet), or the new address empty, cut short or whole: never
    // an address it was not given.
    EXPECT_TRUE(marker == "no listing yet" || first.rfind(marker, 0) == 0)
        << label << ": marker \"" << marker << "\"";
    expectNextLaunchSound(shop, dir, label);
  }
}

TEST(Crash, KilledDuringTheDownloadsLeavesOnlyWholePictures) {
  SampleShop shop;
  std::mt19937 random(kSeed + 2);
  for (int round = 0; round < 3; ++round) {
    const std::string dir = test::makeTempDir("download-crash");
    storeConsent(dir);
    const int completions = std::uniform_int_distribution<int>(1, 2 * shop.itemCount())(random);
    const int delayUs = std::uniform_int_distribution<int>(0, 3000)(random);
    const std::string label = "download round " + std::to_string(round) + ", killed " +
                              std::to_string(delayUs) + " us after completion " +
                              std::to_string(completions) + " (seed " + std::to_string(kSeed + 2) +
                              ")";
    {
      AppProcess app(AppProcess::scripted(shop, dir, "wait 20000\nquit\n"));
      // The last completions may not come before the kill; whichever came last is the moment.
      app.waitForLine("event.response.fullPath: ", completions, 15000);
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      app.kill();
    }
    expectNextLaunchSound(shop, dir, label);
  }
}

}  // namespace
}  // namespace drn
