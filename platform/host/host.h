#pragma once
// Puts one app's services together and drives them: SDL events to touches, the event loop, the
// HTTP client, transitions and the frame, at most 60 frames a second and only when something
// changed. The desktop app runs it with real clocks; tests run it with manual ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace drn {

class ManualClock;
class ManualUtcClock;
class LogSink;
class FakeAds;

struct HostOptions {
  bool headless = false;
  int pixelWidth = 1080, pixelHeight = 2340;
  std::string resourcesDir;
  std::string dataDir;       // documents + preferences under DIR/documents, temporary DIR/tmp
  std::string caFile;        // extra TLS trust anchor, optional
  long httpStallTimeoutMs = 30000;  // a transfer that moves no byte for this long fails
  long httpDeadlineMs = 300000;     // no transfer takes longer, whatever its own deadline
  bool manualClock = false;  // tests: time moves only through advance()
  int64_t utcStartMs = 0;    // with manualClock: the UTC instant at time 0
  std::string appName = "Drenlowe";
  int frameRate = 60;
  std::string adKeyFormatHint;  // unused by the host; ads layer validates keys itself
  bool fakeAds = false;         // tests: the ads fake instead of the demo network
};

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();
  Platform& platform();

  // Runs turns until the loop quits; returns its exit code.
  int run();
  // One turn: SDL events, posted work, timers, transitions, the frame if due.
  void pump();
  // Manual clock only: moves time forward by `ms` in frame-sized steps, pumping at each.
  void advance(int64_t ms);
  // Pumps in real time (manual clock standing still) until `done` or `timeoutMs` of real time.
  bool pumpUntil(const std::function<bool()>& done, int64_t timeoutMs);

  ManualClock* manualClock();
  ManualUtcClock* manualUtc();

  const HostOptions& options() const;
  LogSink& log();
  // The ads fake when the host was made with `fakeAds`, else null (the demo network).
  FakeAds* fakeAds();
  // The directories in use (documents, temporary and the preference file follow `dataDir`).
  const std::string& documentsDir() const;
  const std::string& temporaryDir() const;
  const std::string& prefsFile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn
