#pragma once
// Plays an automation script against a running app, on its event loop and by its clock, from the
// moment it is started. The end of the script or `quit` stops the loop with exit code 0; a step
// that fails prints "script line N: <why>" to the error stream and stops it with exit code 2.
// The timing steps (until-drawn, frame-stats) print their "script: ..." lines there too.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/lifetime.h"

namespace drn {

struct Platform;

class ScriptPlayer {
 public:
  ScriptPlayer(Platform& platform, std::vector<ScriptStep> steps);
  ScriptPlayer(Platform& platform, std::vector<ScriptStep> steps, std::ostream& errors);
  ~ScriptPlayer();
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // Schedules the first step for the loop's next turn.
  void start();
  bool finished() const { return finished_; }
  // The line of the step that failed, 0 while none has.
  int failedLine() const { return failedLine_; }
  const std::string& failure() const { return failure_; }

 private:
  void schedule(int64_t ms, void (ScriptPlayer::*next)());
  void runStep();
  void nextStep();
  void dragMove();
  void tapEnd();
  void keyUp();
  void pushKey(uint32_t type);
  void pollLog();
  void pollDrawn();
  // Nothing in flight or queued, no transition running, and the last frame is current.
  bool everythingDrawn() const;
  void printFrameStats();
  void fail(const std::string& why);
  void finish();
  const ScriptStep& step() const { return steps_[index_]; }

  Platform& platform_;
  std::vector<ScriptStep> steps_;
  std::ostream& errors_;
  size_t index_ = 0;
  bool finished_ = false;
  int failedLine_ = 0;
  std::string failure_;
  int touchId_ = 0;
  int64_t stepStartMs_ = 0;
  int64_t startMs_ = 0;
  size_t logScanned_ = 0;
  // The next step's timer: cancelled with the player.
  Lifetime life_;
};

}  // namespace drn
