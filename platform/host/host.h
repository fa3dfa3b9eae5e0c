#pragma once
// Puts one app's services together and drives them: SDL events to touches, the event loop, the
// HTTP client, transitions and the frame, at most one frame per frame interval (the refresh of
// the window's screen, or the configured frame rate headless) and only when something changed.
// Between turns the thread sleeps until an event, a post, a timer, or the next frame while
// something moves. The desktop app runs it with real clocks; tests run it with manual ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/content_area.h"
#include "platform/files/files.h"
#include "platform/host/command_line.h"
#include "platform/platform.h"
#include "platform/runtime/app_identity.h"

namespace drn {

class ManualClock;
class ManualUtcClock;
class LogSink;
class AdsSdk;

// Another process holds the data directory (the host takes it for one process at a time).
struct DataDirectoryInUse : std::runtime_error {
  using std::runtime_error::runtime_error;
  std::string directory;
};

struct HostOptions {
  bool headless = false;
  int pixelWidth = 1080, pixelHeight = 2340;
  std::string resourcesDir;
  std::string dataDir;  // documents + preferences under DIR/documents, temporary DIR/tmp
  std::string caFile;   // extra TLS trust anchor, optional
  long httpStallTimeoutMs = 30000;  // a transfer that moves no byte for this long fails
  // While another process holds the data directory: wait for it (calling `onWaitForDataDirectory`
  // first, when set) instead of throwing DataDirectoryInUse.
  bool waitForDataDirectory = false;
  std::function<void(const std::string& directory)> onWaitForDataDirectory;
  long httpDeadlineMs = 300000;  // no response held in memory takes longer (downloads: none)
  bool manualClock = false;      // tests: time moves only through advance()
  int64_t utcStartMs = 0;        // with manualClock: the UTC instant at time 0
  AppIdentity app;               // the app's name, folder and environment prefix
  // The name of the app's settings file, and the options it adds to the command line.
  std::string settingsFile;
  std::vector<CommandLineOption> commandLineOptions;
  // The app's own marks on its directories (private_directory.h): the temporary directory's cache
  // tag says `temporaryTagText` after its signature line; the documents directory holds
  // `documentsTagName` with `documentsTagText`. Left empty, the directories are marked with no
  // app's text and the documents directory not at all.
  std::string temporaryTagText;
  std::string documentsTagName, documentsTagText;
  // Whether a file in an untagged directory, left there by an earlier version, is one the app
  // writes (the host knows its own: the lock, the preference store and partial downloads).
  std::function<bool(BaseDir base, const DirEntry& entry, const std::string& path)> isOwnFile;
  int frameRate = 60;
  std::string adKeyFormatHint;  // unused by the host; ads layer validates keys itself
  // Benchmarks: called on the event thread at the end of each frame the loop draws.
  std::function<void()> onFrameDrawn;
  // Tests: the advertising SDK to use instead of the demo network, made once the display exists.
  std::function<std::unique_ptr<AdsSdk>()> makeAds;

  // The app's logical screen; required.
  ContentArea content;
};

struct AppDirectories;

// The marks that make the app's documents and temporary directories its own, from `options`: the
// host's, and those of anything else that opens the app's directories (Files) beside it.
DirectoryMarks directoryMarks(const HostOptions& options, const AppDirectories& dirs);

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();
  Platform& platform();

  // Runs turns until the loop quits; returns its exit code.
  int run();
  // One turn: SDL events, posted work, timers, transitions, the frame if due.
  void pump();
  // How long `run` would sleep after the turn just pumped: until the next timer, or the next
  // frame while something moves; -1 when nothing but an event or a post can wake it.
  int64_t msUntilNextTurn() const;
  // Manual clock only: moves time forward by `ms` in frame-sized steps, pumping at each.
  void advance(int64_t ms);
  // Pumps in real time (manual clock standing still) until `done` or `timeoutMs` of real time.
  bool pumpUntil(const std::function<bool()>& done, int64_t timeoutMs);

  ManualClock* manualClock();
  ManualUtcClock* manualUtc();

  const HostOptions& options() const;
  LogSink& log();
  // The directories in use (documents, temporary and the preference file follow `dataDir`; the
  // temporary one is the app's own sibling of the one asked for when that is not the app's).
  const std::string& documentsDir() const;
  const std::string& temporaryDir() const;
  const std::string& prefsFile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn
