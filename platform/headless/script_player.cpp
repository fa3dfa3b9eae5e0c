#include "platform/headless/script_player.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>

#include "platform/display/display.h"
#include "platform/headless/frame_stats.h"
#include "platform/input/input.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/platform.h"
#include "platform/scene/scene_manager.h"
#include "platform/transition/transitions.h"

namespace drn {

namespace {
// Touches of the script get ids of their own, apart from the mouse (0) and real fingers.
constexpr int kFirstScriptTouch = 1000000;
// How often a drag moves and an until-log looks at the log: one frame at 60 fps.
constexpr int64_t kStepMs = 16;
// until-drawn looks more often: its line times the app, and a look costs next to nothing.
constexpr int64_t kDrawnPollMs = 2;
}  // namespace

ScriptPlayer::ScriptPlayer(Platform& platform, std::vector<ScriptStep> steps)
    : ScriptPlayer(platform, std::move(steps), std::cerr) {}

ScriptPlayer::ScriptPlayer(Platform& platform, std::vector<ScriptStep> steps, std::ostream& errors)
    : platform_(platform),
      steps_(std::move(steps)),
      errors_(errors),
      touchId_(kFirstScriptTouch),
      life_(platform.loop) {}

ScriptPlayer::~ScriptPlayer() = default;

void ScriptPlayer::start() {
  index_ = 0;
  startMs_ = platform_.clock.nowMs();
  schedule(0, &ScriptPlayer::runStep);
}

void ScriptPlayer::schedule(int64_t ms, void (ScriptPlayer::*next)()) {
  life_.setTimeout(ms, [this, next] { (this->*next)(); });
}

void ScriptPlayer::nextStep() {
  ++index_;
  runStep();
}

void ScriptPlayer::runStep() {
  if (finished_) return;
  if (index_ >= steps_.size()) return finish();
  const ScriptStep& s = step();
  stepStartMs_ = platform_.clock.nowMs();
  switch (s.kind) {
    case ScriptStep::Kind::Wait:
      return schedule(s.ms, &ScriptPlayer::nextStep);
    case ScriptStep::Kind::Tap:
      ++touchId_;
      platform_.input.began(s.x1, s.y1, touchId_, platform_.clock.nowMs());
      // The end comes a turn later, as a real finger's would, so work the beginning deferred
      // (a removal, a scene change) is applied first.
      return schedule(0, &ScriptPlayer::tapEnd);
    case ScriptStep::Kind::Drag:
      ++touchId_;
      platform_.input.began(s.x1, s.y1, touchId_, platform_.clock.nowMs());
      return schedule(std::min(kStepMs, s.ms), &ScriptPlayer::dragMove);
    case ScriptStep::Kind::Shot:
      platform_.display.render();
      if (!platform_.display.saveScreenshot(s.text)) return fail("could not save " + s.text);
      return nextStep();
    case ScriptStep::Kind::UntilLog:
      logScanned_ = 0;
      return pollLog();
    case ScriptStep::Kind::UntilDrawn:
      return pollDrawn();
    case ScriptStep::Kind::FrameStats:
      printFrameStats();
      return nextStep();
    case ScriptStep::Kind::Key:
      pushKey(SDL_KEYDOWN);
      // The release comes a turn later, as a real key's would.
      if (!finished_) schedule(0, &ScriptPlayer::keyUp);
      return;
    case ScriptStep::Kind::Quit:
      return finish();
  }
}

// Through SDL's own queue, as a keyboard's or a phone's keys come.
void ScriptPlayer::pushKey(uint32_t type) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(step().scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
  if (SDL_PushEvent(&e) < 0) fail(std::string("could not send the key: ") + SDL_GetError());
}

void ScriptPlayer::keyUp() {
  if (finished_) return;
  pushKey(SDL_KEYUP);
  if (!finished_) schedule(0, &ScriptPlayer::nextStep);
}

void ScriptPlayer::tapEnd() {
  const ScriptStep& s = step();
  platform_.input.ended(s.x1, s.y1, touchId_, platform_.clock.nowMs());
  schedule(0, &ScriptPlayer::nextStep);
}

void ScriptPlayer::dragMove() {
  const ScriptStep& s = step();
  const int64_t elapsed = platform_.clock.nowMs() - stepStartMs_;
  if (elapsed >= s.ms) {
    platform_.input.moved(s.x2, s.y2, touchId_, stepStartMs_ + s.ms);
    platform_.input.ended(s.x2, s.y2, touchId_, stepStartMs_ + s.ms);
    return schedule(0, &ScriptPlayer::nextStep);
  }
  const float t = static_cast<float>(elapsed) / static_cast<float>(s.ms);
  platform_.input.moved(s.x1 + (s.x2 - s.x1) * t, s.y1 + (s.y2 - s.y1) * t, touchId_,
                        stepStartMs_ + elapsed);
  schedule(std::min(kStepMs, s.ms - elapsed), &ScriptPlayer::dragMove);
}

void ScriptPlayer::pollLog() {
  const ScriptStep& s = step();
  LogSink& log = platform_.native.log();
  // Every line the log holds counts, from the app's start; only new ones need a look.
  if (log.size() > logScanned_) {
    bool found = false;
    log.forEachSince(logScanned_, [&](std::string_view line) {
      found = found || line.find(s.text) != std::string_view::npos;
    });
    if (found) return nextStep();
    logScanned_ = log.size();
  }
  const int64_t elapsed = platform_.clock.nowMs() - stepStartMs_;
  if (elapsed >= s.ms) {
    return fail("no log line containing '" + s.text + "' within " + std::to_string(s.ms) + " ms");
  }
  schedule(std::min(kStepMs, s.ms - elapsed), &ScriptPlayer::pollLog);
}

bool ScriptPlayer::everythingDrawn() const {
  return platform_.http.inFlight() == 0 && platform_.display.pendingWork() == 0 &&
         !platform_.transitions.running() && !platform_.scenes.transitioning() &&
         !platform_.display.stage().dirty();
}

void ScriptPlayer::pollDrawn() {
  const ScriptStep& s = step();
  if (everythingDrawn()) {
    errors_ << "script: drawn at " << platform_.clock.nowMs() - startMs_ << " ms" << std::endl;
    return nextStep();
  }
  const int64_t elapsed = platform_.clock.nowMs() - stepStartMs_;
  if (elapsed >= s.ms) return fail("not everything drawn within " + std::to_string(s.ms) + " ms");
  schedule(std::min(kDrawnPollMs, s.ms - elapsed), &ScriptPlayer::pollDrawn);
}

void ScriptPlayer::printFrameStats() {
  FrameStats stats = summarizeFrames(platform_.display.takeFrameTimes());
  stats.placeholderFrames = platform_.display.takePlaceholderFrames();
  errors_ << "script: " << describe(stats) << std::endl;
}

void ScriptPlayer::fail(const std::string& why) {
  failedLine_ = step().line;
  failure_ = why;
  finished_ = true;
  errors_ << "script line " << failedLine_ << ": " << why << std::endl;
  platform_.loop.quit(2);
}

void ScriptPlayer::finish() {
  finished_ = true;
  platform_.loop.quit(0);
}

}  // namespace drn
