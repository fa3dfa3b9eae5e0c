// What the app lets in and out: the token, TLS trust, addresses that are not web addresses,
// redirects, planted links, where it writes and what it opens in the browser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using shop::SampleShop;
using test::fs::path;
using test::TestApp;

std::vector<path> filesUnder(const path& root) {
  std::vector<path> found;
  for (const auto& e : test::fs::recursive_directory_iterator(root))
    if (!e.is_directory()) found.push_back(e.path());
  return found;
}

void tapCentre(TestApp& t, const std::string& name) {
  DisplayObject* o = t.find(name);
  ASSERT_NE(o, nullptr) << name;
  auto b = o->contentBounds();
  t.tap(b.x + b.w / 2, b.y + b.h / 2);
  t.advance(300);
}

// A whole run, the consent screen included, with every overlay and link used: the token shows up
// in no log line and no file under the data directory, and the only addresses handed to the
// browser are the two policy pages.
TEST(TrustBoundary, TokenStaysOutOfLogsAndFilesAndOnlyPolicyPagesOpen) {
  TestApp t({.storedConsent = std::nullopt});
  t.start();
  t.advance(50);
  tapCentre(t, "learnMore");
  tapCentre(t, "agree");
  t.advance(3100);
  ASSERT_EQ(t.p().scenes.currentName(), "mainStore");
  ASSERT_TRUE(t.waitFor([&] { return t.state().cata != nullptr; }));
  ASSERT_TRUE(t.waitForTiles());
  tapCentre(t, "settingsButton");
  ASSERT_NE(t.p().scenes.overlay(), nullptr);
  tapCentre(t, "privacyButton");
  tapCentre(t, "fanPolicyButton");
  tapCentre(t, "onOffSwitchGDPR");
  tapCentre(t, "buttonBack");
  tapCentre(t, "ghostBox1");
  ASSERT_NE(t.p().scenes.overlay(), nullptr);
  tapCentre(t, "buttonBack");

  const std::string& token = t.shop().token();
  for (const auto& line : t.log().lines()) ASSERT_EQ(line.find(token), std::string::npos) << line;
  for (const auto& file : filesUnder(t.dataDir()))
    EXPECT_EQ(test::slurp(file).find(token), std::string::npos) << file;

  const std::string privacy = t.shop().origin() + "/p/politica-de-privacidad.html";
  const std::string fan = t.shop().origin() + "/site/en-US/fan-art-policy";
  EXPECT_EQ(t.p().native.openedURLs(), (std::vector<std::string>{privacy, privacy, fan}));
}

// A shop whose authority the app was not told to trust: the listing fails with the alert, and
// pictures on it fail (and are retried) without a byte of them stored.
TEST(TrustBoundary, TlsIsVerifiedForTheListingAndForPictureHosts) {
  SampleShop untrusted;
  {
    TestApp t({.editSettings = [&](Settings& s) { s.shopOrigin = untrusted.origin(); }});
    t.toDashboard();
    EXPECT_EQ(t.log().count("Error!"), 1);
    EXPECT_EQ(t.p().native.alerts().size(), 1u);
  }
  {
    TestApp t;
    t.shop().setListingOverride(std::string(R"({"data":[
      {"item":{"name":"Foreign","images":{"background":")") + untrusted.origin() +
                                R"(/images/1/background.png","fbackground":")" +
                                untrusted.origin() + R"(/images/1/featured.png"}},"store":{"cost":1}},
      {"item":{"name":"Home","images":{"background":"{{origin}}/images/2/background.png"}},"store":{"cost":2}}]})");
    t.toDashboard();
    EXPECT_TRUE(t.waitFor(
        [&] {
          return t.log().count(std::string(138, 'A')) >= 2 &&
                 test::fs::exists(path(t.tempDir()) / ImageCache::tileFile(2));
        },
        15000))
        << "the foreign tile keeps retrying";
    EXPECT_FALSE(test::fs::exists(path(t.tempDir()) / ImageCache::tileFile(1)));
    EXPECT_FALSE(test::fs::exists(path(t.tempDir()) / ImageCache::featuredFile(1)));
    EXPECT_TRUE(test::fs::exists(path(t.tempDir()) / ImageCache::tileFile(2)));
    EXPECT_TRUE(untrusted.requests().empty()) << "no request got past the handshake";
  }
}

// Picture addresses that name a local file or another scheme: no request is made, and the file
// they name is not read into the cache.
TEST(TrustBoundary, LocalAndNonWebPictureAddressesAreNeverFetched) {
  TestApp t;
  const path secret = path(t.dataDir()) / "secret.txt";
  test::spit(secret, "secret-bytes-7f3a");
  const std::vector<std::string> addresses = {
      "file://" + secret.string(), "FILE://" + secret.string(), secret.string(),
      "../secret.txt", "ftp://127.0.0.1/secret.txt", "data:image/png;base64,iVBORw0KGgo=",
      "gopher://127.0.0.1/"};
  std::string body = R"({"data":[)";
  for (size_t k = 0; k < addresses.size(); ++k) {
    if (k) body += ',';
    body += R"({"item":{"name":"L","images":{"background":")" + addresses[k] +
            R"(","fbackground":")" + addresses[k] + R"("}},"store":{"cost":1}})";
  }
  t.shop().setListingOverride(body + "]}");
  t.toDashboard();
  t.advance(500);
  EXPECT_EQ(t.p().http.requestCount(), 1u) << "only the listing";
  EXPECT_EQ(t.p().http.inFlight(), 0);
  for (const auto& file : filesUnder(t.tempDir()))
    EXPECT_EQ(test::slurp(file).find("secret-bytes"), std::string::npos) << file;
  for (size_t k = 1; k <= addresses.size(); ++k)
    EXPECT_EQ(t.find("shopItem" + std::to_string(k)), nullptr);
  EXPECT_EQ(test::slurp(secret), "secret-bytes-7f3a");
  // Each refusal is one line that names what was refused, for the tile and its featured picture.
  const char* refused[] = {"refused scheme \"file\"",     "refused scheme \"FILE\"",
                           "an address without a scheme", "an address without a scheme",
                           "refused scheme \"ftp\"",      "refused scheme \"data\"",
                           "refused scheme \"gopher\""};
  for (size_t k = 1; k <= addresses.size(); ++k) {
    for (const char* which : {"tile", "featured picture"}) {
      EXPECT_EQ(t.log().count(std::string("Picture error: ") + which + " " + std::to_string(k) +
                              " has " + refused[k - 1] + ", only http and https are requested"),
                1)
          << which << " " << k;
    }
  }
}

// A web address that redirects to file:, ftp: or another odd scheme is refused at the redirect:
// the listing fails with the alert, a picture fails, and nothing local is read.
TEST(TrustBoundary, RedirectsToOtherSchemesAreRefused) {
  const path secret = path(test::makeTempDir("redirect")) / "secret.txt";
  test::spit(secret, "secret-bytes-19c2");
  test::LoopbackServer redirector([&](httplib::Server& s) {
    s.Get("/api/shop/", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file://" + secret.string());
    });
    s.Get("/to-file.png", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file://" + secret.string());
    });
    s.Get("/to-ftp.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/x.png");
    });
    s.Get("/to-dict.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("dict://127.0.0.1/d");
    });
  });
  {
    TestApp t({.editSettings = [&](Settings& s) { s.shopOrigin = redirector.origin(); }});
    t.toDashboard();
    EXPECT_EQ(t.log().count("Error!"), 1);
    EXPECT_EQ(t.p().native.alerts().size(), 1u);
  }
  // The client itself, for each kind of transfer.
  ManualClock clock;
  EventLoop loop(clock);
  HttpClient client(loop);
  const std::string dir = test::makeTempDir("redirect-downloads");
  std::vector<HttpResponse> gets;
  std::vector<DownloadResult> downloads;
  for (const char* target : {"/to-file.png", "/to-ftp.png", "/to-dict.png"}) {
    client.get(redirector.origin() + target, {}, [&](const HttpResponse& r) { gets.push_back(r); });
    client.download(redirector.origin() + target, "GET", {}, "picture.png", dir,
                    [&](const DownloadResult& r) { downloads.push_back(r); });
  }
  for (int turns = 0; client.inFlight() > 0 && turns < 1000; ++turns) {
    loop.runOnce();
    loop.waitForWork(10);
  }
  loop.runOnce();
  ASSERT_EQ(gets.size(), 3u);
  ASSERT_EQ(downloads.size(), 3u);
  for (const auto& r : gets) {
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.body.find("secret-bytes"), std::string::npos);
  }
  for (const auto& r : downloads) EXPECT_TRUE(r.isError);
  EXPECT_TRUE(filesUnder(dir).empty());
}

// The purge removes a planted link and leaves what it points at; and the whole run writes nothing
// outside the app's own directories (the data directory's parent, and the user's data and cache
// homes pointed into it, are compared before and after).
TEST(TrustBoundary, PlantedLinkIsRemovedAndNothingIsWrittenOutsideTheAppsDirectories) {
  const path parent = test::makeTempDir("outside");
  const path data = parent / "data";
  const path outsideFile = parent / "victim.txt";
  const path outsideDir = parent / "victim-dir";
  test::fs::create_directories(outsideDir);
  test::spit(outsideFile, "keep me");
  test::spit(outsideDir / "inner.txt", "keep me too");
  test::fs::create_directories(parent / "xdg-data");
  test::fs::create_directories(parent / "xdg-cache");
  setenv("XDG_DATA_HOME", (parent / "xdg-data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (parent / "xdg-cache").c_str(), 1);

  // The OpenGL driver keeps its own shader cache under the cache home; that is the system's, not
  // the app's.
  const path driverCache = parent / "xdg-cache" / "mesa_shader_cache";
  auto snapshot = [&] {
    std::map<std::string, std::string> seen;
    for (const auto& e : test::fs::recursive_directory_iterator(parent)) {
      const std::string p = e.path().string();
      if (p.rfind(data.string(), 0) == 0 || p.rfind(driverCache.string(), 0) == 0) continue;
      seen[p] = e.is_symlink()     ? "link"
                : e.is_directory() ? "dir"
                                   : std::to_string(std::hash<std::string>{}(test::slurp(p)));
    }
    return seen;
  };
  // Links into the temporary directory, planted before the first launch ever runs: one to a file
  // outside, one to a directory outside, one to nowhere, and the first tile picture's name
  // pointing outside so that a purge happens.
  {
    TestApp seed({.dataDir = data.string(), .startShop = false});
    const path tmp = seed.tempDir();
    test::fs::create_symlink(outsideFile, tmp / "link-to-file");
    test::fs::create_directory_symlink(outsideDir, tmp / "link-to-dir");
    test::fs::create_symlink(parent / "nowhere", tmp / "dangling");
    test::fs::create_symlink(outsideFile, tmp / ImageCache::tileFile(1));
  }
  const auto before = snapshot();
  {
    TestApp t({.dataDir = data.string()});
    t.toDashboard();
    ASSERT_TRUE(t.log().contains("Hay temporales"));
    ASSERT_TRUE(t.waitForTiles());
    for (const char* name : {"link-to-file", "link-to-dir", "dangling"}) {
      EXPECT_TRUE(t.log().contains(std::string(name) + " removed")) << name;
      EXPECT_FALSE(test::fs::exists(test::fs::symlink_status(path(t.tempDir()) / name))) << name;
    }
    // The first tile's name now holds the downloaded picture itself, not a link.
    EXPECT_FALSE(test::fs::is_symlink(path(t.tempDir()) / ImageCache::tileFile(1)));
    tapCentre(t, "settingsButton");
    tapCentre(t, "onOffSwitchGDPR");
    tapCentre(t, "buttonBack");
  }
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(test::slurp(outsideFile), "keep me");
  EXPECT_EQ(test::slurp(outsideDir / "inner.txt"), "keep me too");
  // The app's temporary directory stays private to it.
  struct stat st {};
  ASSERT_EQ(::stat((data / "tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace drn
