/*
 * Alerts are driven by simulated touches and stepped time, web addresses go through a replaceable
 * launcher, and log lines are written to a sink and read back. The alert, address and settings
 * tests share a fixture that joins a display, loop and input under a clock which moves when a test
 * advances it. The browser test instead starts a real child process and waits on real time. The
 * log tests build their own sink and check what it keeps, what it counts and what its hook
 * receives.
 */
#include "platform/native/native.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/display/display.h"
#include "platform/input/input.h"
#include "platform/native/url_launcher.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/display_fixture.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

using test::findNamed;

// The real display (offscreen), loop and input, with a manual clock.
class NativeTest : public ::testing::Test {
 protected:
  // Each member is built from ones above it, and C++ constructs members in declaration order and
  // destroys them in reverse. Reordering them would hand a constructor an object that doesn't
  // exist yet.
  ManualClock clock;
  EventLoop loop{clock};
  Display display{loop, test::headlessPhone()};
  Input input{display.stage()};
  Native native{display, input, {"Drenlowe", "drenlowe", "DRENLOWE_"}};

  void SetUp() override { native.log().setEcho(false); }

  // Time moves in whole 16 ms steps, rounded up: advance(1000) takes 63 steps and moves the clock
  // 1008 ms. The clock moves before the loop runs, so a timer that falls due within a step fires
  // in that step.
  void advance(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 16) {
      clock.advance(16);
      loop.runOnce();
      display.stage().collect();
    }
  }
  void tap(Point p) {
    input.began(p.x, p.y);
    input.ended(p.x, p.y);
    display.stage().collect();
  }
  Point centreOf(const std::string& name) {
    DisplayObject* o = findNamed(display.stage(), name);
    EXPECT_TRUE(o) << name;
    // A missing object is recorded as a failure and gives a default point instead of a null
    // dereference, so the test goes on and later checks may fail as a result.
    if (!o) return {};
    Rect2 b = o->contentBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
  }
  // A full-screen touch target standing for the scenes, added after the alert layer was made.
  int sceneTouches = 0;
  // Returning true claims the touch, and counting just the Ended phase makes one tap add one.
  void addScene() {
    auto& scene = display.stage().add<Rectangle>(2000, 2000);
    scene.setPosition(160, 240);
    scene.onTouch = [this](const TouchEvent& e) {
      sceneTouches += e.phase == TouchPhase::Ended;
      return true;
    };
  }
};

TEST_F(NativeTest, AlertDoesNotBlockAndItsButtonClosesIt) {
  addScene();
  int fired = 0;
  // The timer arms itself again through a reference to this local, so the loop must not run once
  // the test body has returned.
  std::function<void()> tick = [&] {
    ++fired;
    loop.setTimeout(100, tick);
  };
  loop.setTimeout(100, tick);
  std::vector<int> pressed;
  native.showAlert("Check your internet connection", "Please check your internet connection.",
                   {"OK"}, [&](int index) { pressed.push_back(index); });
  ASSERT_TRUE(native.alertOpen());
  ASSERT_EQ(native.alerts().size(), 1u);
  EXPECT_EQ(native.alerts()[0].title, "Check your internet connection");
  // The scene joined the stage after the alert layer, yet the layer is the last child, which puts
  // it on top.
  EXPECT_EQ(display.stage().children().back()->name, "alertLayer");

  advance(1000);
  // A 100 ms wait ends on the seventh 16 ms step, at 112 ms. Counted anew from each firing, that
  // gives nine firings in the 1008 ms that pass.
  EXPECT_GE(fired, 9);  // timers keep firing while the alert waits
  EXPECT_TRUE(native.alertOpen());

  // Touches on the dim or on the panel's text never reach what lies below.
  tap({160, 20});
  tap(centreOf("alertMessage"));
  EXPECT_EQ(sceneTouches, 0);
  EXPECT_TRUE(native.alertOpen());

  tap(centreOf("alertButton1"));
  // Buttons are numbered from one, in the names of their objects as well as in the callback.
  EXPECT_EQ(pressed, std::vector<int>{1});
  EXPECT_FALSE(native.alertOpen());
  // A closed alert stays in the list with open set to false, so alerts() is a record of those
  // shown and alertOpen() tells whether one is waiting.
  EXPECT_FALSE(native.alerts()[0].open);
  EXPECT_EQ(findNamed(display.stage(), "alert"), nullptr);
  tap({160, 20});
  EXPECT_EQ(sceneTouches, 1);
  int before = fired;
  advance(500);
  EXPECT_GT(fired, before);
}

TEST_F(NativeTest, ButtonActsOnReleaseOverItOnly) {
  std::vector<int> pressed;
  native.showAlert("Title", "Message", {"Cancel", "OK"}, [&](int i) { pressed.push_back(i); });
  Point ok = centreOf("alertButton2");
  Point cancel = centreOf("alertButton1");
  EXPECT_LT(cancel.x, ok.x);  // two buttons side by side

  // Pressed on OK, released off it: nothing.
  input.began(ok.x, ok.y);
  // Moving 200 units up carries the touch off the button before release, which drops the press but
  // leaves the alert waiting for another.
  input.moved(ok.x, ok.y - 200);
  input.ended(ok.x, ok.y - 200);
  EXPECT_TRUE(pressed.empty());
  EXPECT_TRUE(native.alertOpen());

  tap(ok);
  EXPECT_EQ(pressed, std::vector<int>{2});
  EXPECT_FALSE(native.alertOpen());
}

TEST_F(NativeTest, AlertIsDrawnAboveEverythingWithADim) {
  display.stage().setBackground(colors::white);
  native.showAlert("Title", "Message", {"OK"});
  display.render();
  auto pixels = display.readPixels();
  ASSERT_TRUE(pixels);
  const ScreenMetrics& m = display.metrics();
  // Stage coordinates become pixels by taking off the origin and multiplying by the scale; the
  // index is then row times width plus column. The three lowest bytes of the packed pixel are the
  // colour channels, and the fourth is left out.
  auto at = [&](Point p) {
    int px = int((p.x - m.originX) * m.scale), py = int((p.y - m.originY) * m.scale);
    uint32_t v = pixels->rgba[size_t(py) * size_t(pixels->width) + size_t(px)];
    return std::array<int, 3>{int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff)};
  };
  auto dimmed = at({160, 20});
  // 255 × 0.6 = 153, with 12 either way for rounding and drawing differences.
  for (int c : dimmed) EXPECT_NEAR(c, 153, 12);  // white under 40% black
  DisplayObject* panel = findNamed(display.stage(), "alertPanel");
  ASSERT_TRUE(panel);
  Rect2 b = panel->contentBounds();
  // The sample lies four units in from the panel's left edge at half its height. Near-white there
  // shows that the panel is drawn over the dim, not under it.
  auto inside = at({b.x + 4, b.y + b.h / 2});
  for (int c : inside) EXPECT_GE(c, 245);
}

TEST_F(NativeTest, OpensOnlyPlainWebAddresses) {
  std::vector<std::string> launched;
  bool launcherResult = true;
  // The replacement records each address and starts no browser, so its list shows exactly which
  // ones passed the check.
  native.urlLauncher = [&](const std::string& url) {
    launched.push_back(url);
    return launcherResult;
  };
  // The scheme is matched without regard to case, and a bare host is enough.
  for (const char* url :
       {"https://example.com/privacy", "http://example.com", "HTTPS://EX.COM/a?b=c", "HtTp://x"}) {
    EXPECT_TRUE(native.openURL(url)) << url;
  }
  // Refused are other schemes, a missing host, a single slash, blanks or control characters
  // inside, and anything before the scheme. None of them may reach the launcher, which is why the
  // count below is still four.
  for (const char* url : {"", "ftp://example.com", "file:///etc/passwd", "javascript:alert(1)",
                          "http://", "https:/x", "http://a b", "http://a\nb", "http://a\tb",
                          "http://a\x7f", " https://x", "-https://x", "mailto:a@b"}) {
    EXPECT_FALSE(native.openURL(url)) << url;
  }
  EXPECT_EQ(launched.size(), 4u);
  EXPECT_EQ(native.openedURLs(), launched);

  launcherResult = false;
  EXPECT_FALSE(native.openURL("https://example.com/fail"));
  // An address is listed as opened when the launcher reports success, so a failed launch leaves
  // the list at four.
  EXPECT_EQ(native.openedURLs().size(), 4u);
}

TEST_F(NativeTest, RecordsSystemSettingsAndName) {
  EXPECT_EQ(native.appName(), "Drenlowe");
  EXPECT_TRUE(native.idleTimer());
  native.setIdleTimer(false);
  EXPECT_FALSE(native.idleTimer());
  native.setStatusBar("translucent");
  native.setAndroidSystemUiVisibility("lowProfile");
  // Both settings are read back as the strings they were given.
  EXPECT_EQ(native.statusBar(), "translucent");
  EXPECT_EQ(native.androidSystemUiVisibility(), "lowProfile");
}

// The browser is started in the app's environment less the app's own settings, so the shop token
// never reaches it. A stand-in browser found first on the path writes down what it was given.
TEST(UrlLauncherTest, BrowserGetsTheEnvironmentWithoutTheAppsSettings) {
  namespace fs = std::filesystem;
  const fs::path dir = test::makeTempDir("browser");
  const fs::path seen = dir / "environment.txt";
  const fs::path browser = dir / "xdg-open";
  // The script writes the address and then its environment to a partial file, and renames that at
  // the end. The final name therefore appears with its content complete, and the waiting loop
  // can't read half a file.
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << (dir / "partial").string()
                         << "'\nenv >> '" << (dir / "partial").string() << "'\nmv '"
                         << (dir / "partial").string() << "' '" << seen.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  // The path is kept so it can be put back after the launch; the fallback serves when none is set.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
  ::setenv("DRENLOWE_SHOP_TOKEN", std::string(64, 'e').c_str(), 1);
  ::setenv("DRENLOWE_SHOP_ORIGIN", "https://shop.test", 1);
  ::setenv("DRN_BROWSER_TEST_KEPT", "kept", 1);
  const bool started = launchDesktopBrowser("https://example.test/privacy", "DRENLOWE_");
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("DRENLOWE_SHOP_TOKEN");
  ::unsetenv("DRENLOWE_SHOP_ORIGIN");
  ::unsetenv("DRN_BROWSER_TEST_KEPT");
  // This is asserted after the variables are restored, because a failed ASSERT leaves the test at
  // once and would pass the changed environment on to later tests.
  ASSERT_TRUE(started);
  // The browser runs as a separate process, so its file may appear after the launch returns. The
  // loop looks every 10 ms and gives up after ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(seen) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(seen));
  std::ifstream in(seen);
  std::string line, url;
  std::getline(in, url);
  EXPECT_EQ(url, "https://example.test/privacy");
  bool kept = false;
  while (std::getline(in, line)) {
    // Names are checked by prefix and the token by its value, so a copy of the token under another
    // name would be found as well.
    EXPECT_NE(line.rfind("DRENLOWE_", 0), 0u) << line;
    EXPECT_EQ(line.find(std::string(64, 'e')), std::string::npos) << line;
    kept = kept || line == "DRN_BROWSER_TEST_KEPT=kept";
  }
  EXPECT_TRUE(kept) << "the rest of the environment is passed on";
  fs::remove_all(dir);
}

TEST(LogSinkTest, KeepsEveryLineInOrder) {
  LogSink log;
  log.setEcho(false);
  std::vector<std::string> hooked;
  log.onLine = [&](const std::string& l) { hooked.push_back(l); };
  log.write("Error!");
  log.write("line\nwith break");
  log.write("Error!");
  // A line break inside a write doesn't split it; the text stays one entry.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Error!", "line\nwith break", "Error!"}));
  EXPECT_EQ(hooked, log.lines());
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(log.count("Error!"), 2);
  // count compares whole lines, so "Error" doesn't match "Error!", while contains below finds part
  // of a line.
  EXPECT_EQ(log.count("Error"), 0);
  EXPECT_TRUE(log.contains("with br"));
  EXPECT_FALSE(log.contains("absent"));
}

}  // namespace
}  // namespace drn

namespace drn {
namespace {

TEST(LogSinkTest, KeepsTheRecentLinesAndCountsEveryOne) {
  LogSink sink;
  sink.setEcho(false);
  const size_t total = LogSink::kKeptLines + 10;
  for (size_t k = 0; k < total; ++k) sink.write("line " + std::to_string(k));
  EXPECT_EQ(sink.size(), total);
  EXPECT_EQ(sink.lines().size(), LogSink::kKeptLines);
  EXPECT_EQ(sink.lines().front(), "line 10");
  std::vector<std::string> since;
  // Positions count from the first line ever written, dropped ones included, so total - 2 yields
  // the last two lines.
  sink.forEachSince(total - 2, [&](std::string_view l) { since.emplace_back(l); });
  EXPECT_EQ(since, (std::vector<std::string>{"line " + std::to_string(total - 2),
                                             "line " + std::to_string(total - 1)}));
}

// A block of lines (a response dump) is kept in order among single lines, across the sink's
// storage blocks and past its line bound, and the hook gets every line of it.
TEST(LogSinkTest, ABlockOfLinesKeepsItsOrderAmongSingleLines) {
  LogSink sink;
  sink.setEcho(false);
  size_t hooked = 0;
  std::string lastHooked;
  sink.onLine = [&](const std::string& l) {
    ++hooked;
    lastHooked = l;
  };
  auto lineOf = [](size_t k) { return "  [" + std::to_string(k) + "] => " + std::string(40, 'v'); };
  sink.write("before");
  LineBlock block;
  // More lines than the sink keeps, and bytes enough to fill many of its storage blocks.
  const size_t total = LogSink::kKeptLines + 1000;
  for (size_t k = 0; k < total; ++k) block.add(lineOf(k));
  // Guards the test's own premise: with fewer bytes the block might not cross the sink's storage
  // blocks.
  ASSERT_GT(block.bytes(), 4 * LogSink::kKeptBlockBytes);
  // The block is moved into the sink and must not be used after this.
  sink.writeAll(std::move(block));
  sink.write("after");
  EXPECT_EQ(hooked, total + 2);
  EXPECT_EQ(lastHooked, "after");
  EXPECT_EQ(sink.size(), total + 2);
  const std::vector<std::string> kept = sink.lines();
  ASSERT_EQ(kept.size(), LogSink::kKeptLines);
  // The oldest kept line is the one the bound leaves, and every line after it follows in order.
  const size_t firstKept = total + 2 - LogSink::kKeptLines;  // numbered from "before" (0)
  // "before" is number 0, so number n holds lineOf(n - 1). firstKept is 1002, which makes the
  // oldest kept line lineOf(1001). The loop stops one short of the end because the last entry is
  // "after".
  for (size_t k = 0; k + 1 < kept.size(); ++k) ASSERT_EQ(kept[k], lineOf(firstKept - 1 + k)) << k;
  EXPECT_EQ(kept.back(), "after");
  std::vector<std::string> since;
  // Numbers total - 1, total and total + 1 are the block's last two lines and "after".
  sink.forEachSince(total - 1, [&](std::string_view l) { since.emplace_back(l); });
  EXPECT_EQ(since, (std::vector<std::string>{lineOf(total - 2), lineOf(total - 1), "after"}));
  EXPECT_FALSE(sink.contains("before"));
  EXPECT_EQ(sink.count(lineOf(total - 1)), 1);
}

// Memory holds a bounded number of bytes however long the lines are: long lines keep their start,
// and the oldest lines go once the total passes the bound. The hook gets every line whole.
TEST(LogSinkTest, KeptLinesStayWithinTheirSizeBound) {
  LogSink sink;
  sink.setEcho(false);
  size_t hookedBytes = 0;
  sink.onLine = [&](const std::string& l) { hookedBytes += l.size(); };
  const std::string longLine(LogSink::kKeptLineBytes * 4, 'x');
  sink.write("first");
  sink.write(longLine);
  ASSERT_EQ(sink.lines().size(), 2u);
  EXPECT_EQ(sink.lines()[1].substr(0, LogSink::kKeptLineBytes),
            longLine.substr(0, LogSink::kKeptLineBytes));
  // A shortened line is its first kKeptLineBytes bytes and a brief note giving the full length,
  // for which 32 bytes are allowed.
  EXPECT_LT(sink.lines()[1].size(), LogSink::kKeptLineBytes + 32);
  EXPECT_TRUE(sink.lines()[1].find(std::to_string(longLine.size()) + " bytes") !=
              std::string::npos);

  const std::string line(LogSink::kKeptLineBytes, 'y');
  // Twice as many full-length lines as the byte bound can hold, so the oldest must be dropped
  // along the way.
  const size_t total = LogSink::kKeptBytes / line.size() * 2;
  for (size_t k = 0; k < total; ++k) sink.write(line);
  size_t kept = 0;
  for (const auto& l : sink.lines()) kept += l.size();
  EXPECT_LE(kept, LogSink::kKeptBytes);
  // The total stays within one line of the bound, which shows that no more old lines go than the
  // new one needs.
  EXPECT_GE(kept, LogSink::kKeptBytes - line.size());
  EXPECT_EQ(sink.size(), total + 2);
  EXPECT_FALSE(sink.contains("first"));
  // The 5 is the length of "first". The long line counts in full here although the sink kept it
  // shortened.
  EXPECT_EQ(hookedBytes, 5 + longLine.size() + total * line.size());
}

}  // namespace
}  // namespace drn
