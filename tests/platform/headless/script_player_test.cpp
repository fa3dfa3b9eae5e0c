// The automation script end to end on a real headless host: touches reach the display tree, shots
// are real PNG files of the frame, and the loop ends with the script's exit code.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/display_object.h"
#include "platform/headless/script.h"
#include "platform/headless/script_player.h"
#include "platform/host/host.h"
#include "platform/input/touch.h"
#include "platform/native/native.h"
#include "tests/support/fake_ads.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "platform/scroll/scroll_view.h"
#include "platform/transition/transitions.h"
#include "tests/support/display_fixture.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

// The shot test compares a saved pixel with 220, 40 and 30 written out again, so a change here has
// to be made there too.
constexpr Color kProbeColour = Color::rgb8(220, 40, 30);

// A scene with one 80 x 80 rectangle centred on (100, 100) that records the touches it gets.
class ProbeScene final : public Scene {
 public:
  // Only a reference to the vector is kept, so the caller's vector has to outlive the scene and
  // the touch listener it installs.
  explicit ProbeScene(std::vector<TouchEvent>& touches) : Scene("probe"), touches_(touches) {}
  void dispatch(Scene&, const SceneEvent& event) override {
    // Every other scene event is ignored, otherwise each would add another rectangle named "probe"
    // on top of the first.
    if (event.name != SceneEventName::Create) return;
    auto& rect = view().add<Rectangle>(80.f, 80.f);
    // Centred on this point, the 80-unit square covers 60 to 140 on both axes. The taps and drags
    // below are chosen against those edges.
    rect.setPosition(100, 100);
    rect.setFill(kProbeColour);
    rect.name = "probe";
    rect.onTouch = [this](const TouchEvent& e) {
      touches_.push_back(e);
      // Claiming the touch is what brings the later phases here as well, so a tap records two
      // events and a drag records its moves.
      return true;
    };
  }

 private:
  std::vector<TouchEvent>& touches_;
};

// Searches depth first, testing the object before its children, and returns the first match or
// null when no object has the name.
DisplayObject* findNamed(DisplayObject& o, const std::string& name) {
  if (o.name == name) return &o;
  for (const auto& c : o.children())
    if (DisplayObject* found = findNamed(*c, name)) return found;
  return nullptr;
}

struct Rgb {
  int r, g, b;
};

// Coordinates are pixels of the file, twice the content coordinates on this host. A file that
// cannot be loaded gives -1 in each channel, which no real pixel can equal.
Rgb pngPixel(const std::string& path, int x, int y) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return {-1, -1, -1};
  // RGBA32 puts the bytes in the order r, g, b, a on any machine and whatever format the PNG was
  // loaded in, so the indexing below holds.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  // Rows are pitch bytes apart, which may be more than four times the width.
  const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
  Rgb out{row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
  SDL_FreeSurface(rgba);
  return out;
}

class ScriptRun : public ::testing::Test {
 protected:
  // Leaves the probe scene running on manual time. The clock has already moved 100 ms when a test
  // body begins, so durations are measured from a start taken with now().
  void SetUp() override {
    dir_ = test::makeTempDir("script");
    host_ = makeHost(true);
    Platform& p = host_->platform();
    p.native.log().setEcho(false);
    p.scenes.registerScene("probe", [this] { return std::make_unique<ProbeScene>(touches_); });
    p.scenes.gotoScene("probe");
    host_->advance(100);
  }

  // Manual and real hosts get separate data directories because the real-clock test creates its
  // hosts while the fixture's own is still alive.
  std::unique_ptr<Host> makeHost(bool manual) {
    HostOptions o;
    o.headless = true;
    o.pixelWidth = 640;  // scale 2: content (x, y) is pixel (2x, 2y)
    o.pixelHeight = 960;
    o.resourcesDir = DRN_RESOURCES_DIR;
    o.dataDir = dir_ + (manual ? "/manual" : "/real");
    o.manualClock = manual;
    o.makeAds = [] { return std::make_unique<FakeAds>(); };
    o.content = test::engineTestContent();
    return std::make_unique<Host>(o);
  }

  // Plays `text` by manual time until the loop quits (or `limitMs` passes); returns the exit code.
  int play(const std::string& text, int64_t limitMs = 10000) {
    ParsedScript parsed = parseScript(text);
    // The function returns a value, so gtest's fatal ASSERT macros cannot be used in it; a failed
    // check is recorded and the run goes on.
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    // The player is kept in the fixture so that a test can still ask it for finished() or
    // failedLine() after the run.
    player_ = std::make_unique<ScriptPlayer>(host_->platform(), parsed.steps, errors_);
    player_->start();
    EventLoop& loop = host_->platform().loop;
    // Time moves in 10 ms turns, so a step may end a little after its nominal time. The upper
    // bounds in the tests leave room for that.
    for (int64_t t = 0; t < limitMs && !loop.quitting(); t += 10) host_->advance(10);
    EXPECT_TRUE(loop.quitting()) << "the script never ended";
    return loop.exitCode();
  }

  int64_t now() { return host_->platform().clock.nowMs(); }

  std::string dir_;
  // Declared before host_, so it is destroyed after the host whose scene writes to it. The player,
  // declared after host_, goes before the host it was built on.
  std::vector<TouchEvent> touches_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<ScriptPlayer> player_;
  std::ostringstream errors_;
};

TEST_F(ScriptRun, TapReachesTheSceneAndShotSavesTheFrame) {
  const std::string shot = dir_ + "/frame.png";
  EXPECT_EQ(play("wait 50\ntap 100 100\nshot " + shot + "\nquit\nwait 5000\n"), 0);
  ASSERT_EQ(touches_.size(), 2u);
  EXPECT_EQ(touches_[0].phase, TouchPhase::Began);
  EXPECT_EQ(touches_[1].phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(touches_[1].x, 100);
  EXPECT_TRUE(player_->finished());
  EXPECT_LT(now(), 1000) << "quit must not play the steps after it";

  ASSERT_TRUE(std::filesystem::exists(shot));
  // Content (100, 100), the rectangle's centre, is pixel (200, 200) at scale 2. The pixel (400,
  // 700) read below is content (200, 350), well outside the square.
  Rgb inside = pngPixel(shot, 200, 200);
  EXPECT_NEAR(inside.r, 220, 3);
  EXPECT_NEAR(inside.g, 40, 3);
  EXPECT_NEAR(inside.b, 30, 3);
  Rgb outside = pngPixel(shot, 400, 700);
  EXPECT_FALSE(std::abs(outside.r - 220) < 10 && std::abs(outside.g - 40) < 10);
}

TEST_F(ScriptRun, TapOutsideTheRectangleMissesIt) {
  EXPECT_EQ(play("tap 200 300\n"), 0);  // the end of the script quits as quit does
  EXPECT_TRUE(touches_.empty());
}

TEST_F(ScriptRun, DragMovesAcrossItsDurationOnTheLoopClock) {
  const int64_t start = now();
  EXPECT_EQ(play("drag 90 100 130 100 200\nquit"), 0);
  // At least a beginning, two moves and an end, so the loop below has moves to compare. Its bound,
  // i + 1 < size, leaves out the last event.
  ASSERT_GE(touches_.size(), 4u);
  EXPECT_EQ(touches_.front().phase, TouchPhase::Began);
  EXPECT_EQ(touches_.back().phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(touches_.back().x, 130);
  for (size_t i = 1; i + 1 < touches_.size(); ++i) {
    EXPECT_EQ(touches_[i].phase, TouchPhase::Moved);
    EXPECT_GE(touches_[i].x, touches_[i - 1].x);
  }
  EXPECT_GE(now() - start, 200);
  EXPECT_LT(now() - start, 300);
}

// A drag step lets go with the speed of its last moments, so a script can fling a list.
TEST_F(ScriptRun, DragReleasesWithItsSpeed) {
  Platform& p = host_->platform();
  auto& list = p.display.stage().add<ScrollView>(p.loop, ScrollViewSpec{160, 0, 320, 480});
  auto& tall = list.insertContent(std::make_unique<Rectangle>(320.f, 5000.f));
  // Centred on 2500 and 5000 high, the content runs from 0 to 5000, so the fling has far more room
  // than it needs.
  tall.setPosition(160, 2500);
  // The finger travels 150 units in 100 ms, or 1.5 units a millisecond. The 100 ms wait then gives
  // the released list time to pass 250 while it is still coasting.
  EXPECT_EQ(play("drag 160 400 160 250 100\nwait 100\nquit"), 0);
  EXPECT_GT(list.scrollY(), 250) << "it carried on past the drag's 150";
  EXPECT_TRUE(list.moving());
}

TEST_F(ScriptRun, UntilLogWaitsForALineWrittenLater) {
  Platform& p = host_->platform();
  // The timer is set before the script starts, on the same loop, so the line appears 300 ms into
  // the wait and well inside its 1000 ms limit.
  p.loop.setTimeout(300, [&] { p.native.print("listing ready: 12 items"); });
  const int64_t start = now();
  EXPECT_EQ(play("until-log ready: 12 1000\nquit"), 0);
  EXPECT_GE(now() - start, 300);
  EXPECT_LT(now() - start, 400);
}

TEST_F(ScriptRun, UntilLogCountsLinesFromBeforeTheScript) {
  host_->platform().native.print("already here");
  const int64_t start = now();
  EXPECT_EQ(play("until-log already 1000\nquit"), 0);
  // Finishing within 50 ms shows that the earlier line was found at once, since waiting for a new
  // one would have used up the 1000 ms.
  EXPECT_LT(now() - start, 50);
}

TEST_F(ScriptRun, FailingStepNamesItsLineAndExitsTwo) {
  const int64_t start = now();
  EXPECT_EQ(play("wait 10\n\nuntil-log never written 500\nquit"), 2);
  EXPECT_EQ(player_->failedLine(), 3);
  // With a start position of 0, rfind can match only at the very beginning, so this tests for a
  // prefix.
  EXPECT_EQ(errors_.str().rfind("script line 3: ", 0), 0u) << errors_.str();
  EXPECT_NE(errors_.str().find("never written"), std::string::npos);
  // 10 ms of waiting plus the step's full 500 ms limit.
  EXPECT_GE(now() - start, 510);
}

TEST_F(ScriptRun, UntilDrawnWaitsForTheTransitionAndItsLastFrame) {
  Platform& p = host_->platform();
  DisplayObject* probe = findNamed(p.display.stage(), "probe");
  ASSERT_NE(probe, nullptr);
  p.transitions.to(*probe, {.x = 200, .timeMs = 300});
  const int64_t start = now();
  EXPECT_EQ(play("until-drawn 1000\nquit"), 0);
  EXPECT_GE(now() - start, 300);
  EXPECT_LT(now() - start, 400);
  // A clean stage shows that the transition's final position was drawn as well as set before the
  // step ended.
  EXPECT_FALSE(p.display.stage().dirty());
  EXPECT_FLOAT_EQ(probe->x(), 200);
  const std::string out = errors_.str();
  ASSERT_EQ(out.rfind("script: drawn at ", 0), 0u) << out;
  // stoll reads the digits and stops at the space before "ms". The clock was already past 100 ms
  // when the script began, so a bound of 400 also rules out a time counted from the clock's zero.
  const int64_t drawnAt = std::stoll(out.substr(std::string("script: drawn at ").size()));
  EXPECT_GE(drawnAt, 300);
  EXPECT_LT(drawnAt, 400);
  EXPECT_NE(out.find(" ms\n"), std::string::npos) << out;
}

// Everything it should: the picture on screen is decoded and drawn; one far below the screen is
// neither waited for nor decoded. The decode takes real time, so the manual clock is moved on
// slowly enough for it, with a real deadline.
TEST_F(ScriptRun, UntilDrawnWaitsForThePicturesNearTheScreenOnly) {
  Platform& p = host_->platform();
  const std::string file = dir_ + "/big.png";
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 200, 0, 255));
  ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0);
  SDL_FreeSurface(s);
  DisplayObject& view = *findNamed(p.display.stage(), "probe")->parent();
  auto& shown = view.add<Image>(file, 100, 100);
  shown.setPosition(200, 300);
  auto& far = view.add<Image>(file, 100, 100);
  far.setPosition(200, 50000);
  const std::string shot = dir_ + "/drawn.png";
  // Built by hand because play() advances manual time without real pauses, which would leave the
  // decode no time to finish.
  player_ = std::make_unique<ScriptPlayer>(
      p, parseScript("until-drawn 600000\nshot " + shot + "\nquit").steps, errors_);
  player_->start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Each turn sleeps at least 1 ms, so 20 real seconds allow at most about 20,000 turns, or
  // 200,000 ms of manual time. The script's own 600,000 ms limit therefore cannot run out before
  // this deadline.
  while (!p.loop.quitting() && std::chrono::steady_clock::now() < deadline) {
    host_->advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(p.loop.quitting());
  EXPECT_EQ(p.loop.exitCode(), 0) << errors_.str();
  EXPECT_EQ(shown.state(), Image::State::Ready);
  EXPECT_EQ(far.state(), Image::State::Pending);
  // The centre of the shown image, content (200, 300), at scale 2. The green of 200 is the value
  // the file was filled with.
  const Rgb px = pngPixel(shot, 400, 600);
  EXPECT_EQ(px.g, 200) << px.r << "," << px.g << "," << px.b;
}

TEST_F(ScriptRun, UntilDrawnFailsWhileSomethingStaysPending) {
  Platform& p = host_->platform();
  // The 5000 ms transition far outlasts the step's 200 ms limit, so the stage is still changing
  // when the step gives up.
  p.transitions.to(*findNamed(p.display.stage(), "probe"), {.x = 200, .timeMs = 5000});
  EXPECT_EQ(play("wait 10\nuntil-drawn 200\nquit"), 2);
  EXPECT_EQ(player_->failedLine(), 2);
  EXPECT_EQ(errors_.str().find("script: drawn"), std::string::npos);
}

TEST_F(ScriptRun, FrameStatsCountsTheFramesSinceThePreviousOne) {
  Platform& p = host_->platform();
  DisplayObject* probe = findNamed(p.display.stage(), "probe");
  ASSERT_NE(probe, nullptr);
  // Two changes between the two frame-stats, one frame each.
  p.loop.setTimeout(30, [&] { probe->setPosition(110, 100); });
  // The changes are 30 ms apart, more than one frame interval of about 17 ms, so they cannot fall
  // into the same frame.
  p.loop.setTimeout(60, [&] { probe->setPosition(120, 100); });
  // The first frame-stats closes off the frames drawn before it, the wait spans both changes, and
  // the third follows the second with no frame between them.
  EXPECT_EQ(play("frame-stats\nwait 100\nframe-stats\nframe-stats\nquit"), 0);
  std::istringstream lines(errors_.str());
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  EXPECT_EQ(first.rfind("script: frames=", 0), 0u) << first;
  EXPECT_EQ(second.rfind("script: frames=2 mean_ms=", 0), 0u) << second;
  EXPECT_NE(second.find(" p99_ms="), std::string::npos) << second;
  EXPECT_EQ(third, "script: frames=0 mean_ms=0.000 p99_ms=0.000 placeholder_frames=0");
}

TEST_F(ScriptRun, UnwritableShotFails) {
  EXPECT_EQ(play("shot " + dir_ + "/missing/dir/x.png"), 2);
  EXPECT_EQ(player_->failedLine(), 1);
}

TEST_F(ScriptRun, RealClockRunReturnsTheScriptsExitCode) {
  std::unique_ptr<Host> real = makeHost(false);
  real->platform().native.log().setEcho(false);
  for (auto [text, code] : {std::pair{"wait 30\nquit", 0}, {"until-log nothing 30", 2}}) {
    std::ostringstream errors;
    ScriptPlayer player(real->platform(), parseScript(text).steps, errors);
    player.start();
    EXPECT_EQ(real->run(), code) << text;
    // The old host is destroyed before the next is made, so two real hosts never use the same data
    // directory at once.
    real.reset();  // a loop that has quit stays quit: the next case gets a fresh host
    real = makeHost(false);
    real->platform().native.log().setEcho(false);
  }
}

TEST_F(ScriptRun, IdleHostDoesNotRedraw) {
  Display& display = host_->platform().display;
  host_->advance(100);
  const int drawn = display.framesDrawn();
  host_->advance(2000);
  EXPECT_EQ(display.framesDrawn(), drawn);

  // A change is drawn once, at the next frame.
  auto* probe = host_->platform().scenes.current()->view().children().front().get();
  probe->setFill(colors::white);
  // 17 ms is the first whole millisecond past a 60 Hz frame interval of 16.67 ms.
  host_->advance(17);
  EXPECT_EQ(display.framesDrawn(), drawn + 1);

  // Changes every turn draw at most the frame rate.
  const int before = display.framesDrawn();
  for (int i = 0; i < 100; ++i) {
    // Alternating the value makes every turn a real change.
    probe->setAlpha(i % 2 ? 1.f : 0.5f);
    host_->advance(10);
  }
  // The loop covers 1000 ms, so 60 frames at 60 Hz plus one for where the first falls. Drawing on
  // every turn would give 100.
  EXPECT_LE(display.framesDrawn() - before, 61);
  EXPECT_GE(display.framesDrawn() - before, 45);
}

TEST_F(ScriptRun, LostRenderTargetsRedrawTheWholeFrame) {
  Display& display = host_->platform().display;
  host_->advance(100);
  const int drawn = display.framesDrawn();
  SDL_Event lost{};
  lost.type = SDL_RENDER_TARGETS_RESET;
  // SDL_PushEvent returns 1 only when the event was queued; 0 means that a filter dropped it.
  ASSERT_EQ(SDL_PushEvent(&lost), 1);
  host_->advance(17);
  EXPECT_EQ(display.framesDrawn(), drawn + 1);
  const PixelRect redrawn = display.lastRedrawn();
  // Nothing on the stage changed, so a redraw limited to changed areas would not cover the full
  // frame.
  EXPECT_EQ(redrawn.w, display.metrics().pixelWidth);
  EXPECT_EQ(redrawn.h, display.metrics().pixelHeight);
}

}  // namespace
}  // namespace drn
