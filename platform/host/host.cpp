#include "platform/host/host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/ads/ads_sdk.h"
#include "platform/display/display.h"
#include "platform/files/directory_lock.h"
#include "platform/files/files.h"
#include "platform/host/app_directories.h"
#include "platform/host/frame_grid.h"
#include "platform/host/sdl_event_pump.h"
#include "platform/input/input.h"
#include "platform/native/native.h"
#include "platform/net/download_file.h"
#include "platform/net/http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "platform/scene/scene_manager.h"
#include "platform/transition/transitions.h"
#include "platform/widget/theme.h"
#include "platform/widget/widgets.h"

namespace drn {

namespace {
constexpr int64_t kRealTimePollMs = 5;
// How long a frame may wait for the pictures it is about to show (see Impl::holdsFrame).
constexpr int64_t kAwaitedPicturesMs = 100;

// What SDL's event watch tells the loop. SDL calls its watchers just before it adds the event to
// its queue, so the loop woken here can look at the queue before the event is in it: the count says
// an event is on its way.
struct EventWatch {
  EventLoop* loop = nullptr;
  std::atomic<uint64_t> announced{0};
};

// Called on whichever thread adds an event to SDL's queue (a device driver's, a test's): the
// loop's own wait ends at once.
int wakeLoopOnEvent(void* watch, SDL_Event* event) {
  // Each poll of the queue adds a sentinel of its own, on the loop's thread: no news.
  if (event->type == SDL_POLLSENTINEL) return 0;
  auto* w = static_cast<EventWatch*>(watch);
  w->announced.fetch_add(1, std::memory_order_release);
  w->loop->wake();
  return 0;
}

// How long the loop keeps looking, in waits that double from 1 ms, for an announced event that
// is not yet in SDL's queue (its thread may be descheduled between the two), before it takes the
// event as dropped and sleeps for as long as it has nothing to do.
constexpr int64_t kAnnouncedEventLookMs = 1024;

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

DirectoryMarks directoryMarks(const HostOptions& options, const AppDirectories& dirs) {
  DirectoryMarks marks;
  auto appOwns = [isOwnFile = options.isOwnFile](BaseDir base, const DirEntry& entry,
                                                 const std::string& path) {
    return isOwnFile && isOwnFile(base, entry, path);
  };
  if (!options.temporaryTagText.empty()) {
    DirectoryMark& t = marks.temporary;
    t.what = "temporary directory";
    t.tagName = kCacheTagName;
    t.tagText = cacheTagText(options.temporaryTagText);
    t.isOwnEntry = [appOwns](const DirEntry& entry, const std::string& path) {
      if (entry.type != DirEntry::Type::File) return false;
      return isPartialDownloadName(entry.name) || appOwns(BaseDir::Temporary, entry, path);
    };
  }
  if (!options.documentsTagName.empty()) {
    DirectoryMark& d = marks.documents;
    d.what = "documents directory";
    d.tagName = options.documentsTagName;
    d.tagText = options.documentsTagText;
    d.mode = 0755;
    d.keepPrivate = false;
    const std::string prefsName = dirs.prefsFile.substr(dirs.prefsFile.rfind('/') + 1);
    d.isOwnEntry = [appOwns, prefsName](const DirEntry& entry, const std::string& path) {
      if (entry.type != DirEntry::Type::File) return false;
      const std::string& name = entry.name;
      if (name == DirectoryLock::kFileName) return true;
      if (name == prefsName) return Prefs::isStoreFile(path);
      // What an interrupted replacement leaves: ".<name>.new".
      if (name.size() > 5 && name[0] == '.' && endsWith(name, ".new")) {
        const std::string replaced = name.substr(1, name.size() - 5);
        return replaced == prefsName || appOwns(BaseDir::Documents, {replaced, entry.type}, path);
      }
      return appOwns(BaseDir::Documents, entry, path);
    };
  }
  return marks;
}

struct Host::Impl {
  HostOptions options;
  AppDirectories dirs;
  bool eventsInitialised = false;

  // Held for the whole run and let go last of all, once no thread of any service can still write
  // into the data directory: the next process to take it removes what looks left over.
  std::unique_ptr<DirectoryLock> lock;

  // Declared in construction order; members are destroyed in reverse, services before what they
  // hold on to.
  std::unique_ptr<Clock> clock;
  std::unique_ptr<UtcClock> utc;
  ManualClock* manual = nullptr;
  ManualUtcClock* manualUtc = nullptr;
  std::unique_ptr<EventLoop> loop;
  std::unique_ptr<Display> display;
  std::unique_ptr<Transitions> transitions;
  std::unique_ptr<Input> input;
  std::unique_ptr<SceneManager> scenes;
  Theme theme;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<Files> files;
  std::vector<std::string> directoryProblems;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<AdsSdk> ads;
  std::unique_ptr<Native> native;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<SdlEventPump> events;

  bool watchingEvents = false;
  EventWatch watch;
  uint64_t settledAnnounced = 0;  // announced events the loop has since found queued or given up on
  int64_t announcedLookMs = 1;    // the next wait for an announced event not yet queued
  uint32_t wakeEvent = 0;         // SDL's event type that ends SDL's wait for a post, or 0

  FrameGrid frames;
  int refreshRate = 0;  // of the window's screen; 0: the configured frame rate

  double frameIntervalMs() const {
    return 1000.0 / std::max(1, refreshRate > 0 ? refreshRate : options.frameRate);
  }
  int64_t msUntilFrame() const { return frames.msUntilFrame(clock->nowMs()); }
  // A frame whose pictures were asked for as it was being made (the first screen of a list built
  // from cached files) waits for their pixels, so it shows them rather than their placeholders
  // for a frame, as long as nothing moves and for a moment at most.
  int64_t holdingSinceMs = -1;
  bool holdsFrame() {
    if (display->awaitedPictures() == 0 || transitions->running() || loop->hasHooks() ||
        scenes->transitioning()) {
      holdingSinceMs = -1;
      return false;
    }
    const int64_t now = clock->nowMs();
    if (holdingSinceMs < 0) holdingSinceMs = now;
    return now - holdingSinceMs < kAwaitedPicturesMs;
  }
  // Whether the screen changes by itself: something moves, or pictures are on their way.
  bool animating() const {
    return transitions->running() || loop->hasHooks() || display->pendingWork() > 0 ||
           display->stage().dirty();
  }
  // How long the loop may sleep before its next turn: until the next timer, or the next frame
  // while something moves; -1 when only an event or a post can give it work.
  int64_t msUntilNextTurn() const {
    int64_t timeout = loop->msUntilNextTimer();
    if (animating()) {
      // A frame due now was drawn by the pump just run, so the next one is an interval away.
      int64_t toFrame = msUntilFrame();
      if (toFrame == 0) toFrame = std::max<int64_t>(1, std::llround(frameIntervalMs()));
      timeout = timeout < 0 ? toFrame : std::min(timeout, toFrame);
    }
    return timeout;
  }
  void waitForNextTurn();
  // The platform's handling of the back key: the open overlay's back control acts as if
  // released; with no overlay open (or one already closing) nothing happens, and the app never
  // ends by it.
  void back() {
    Scene* overlay = scenes->overlay();
    if (!overlay || scenes->overlayClosing()) return;
    if (auto* control = dynamic_cast<Button*>(overlay->backControl())) control->activate();
  }
};

Host::Host(HostOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.options = std::move(options);
  s.dirs = resolveAppDirectories(s.options.app, s.options.dataDir, s.options.resourcesDir);

  // First of all, before any service starts: the directories are made or checked, and the data
  // directory is taken for this process alone. Only then are files left in it by an earlier
  // process (downloads it was killed in the middle of) known to be nobody's, and removed.
  s.files = std::make_unique<Files>(s.dirs.resources, s.dirs.documents, s.dirs.temporary,
                                    s.options.app, directoryMarks(s.options, s.dirs));
  s.directoryProblems = s.files->problems();
  // The documents directory in use may be the app's own sibling of the one asked for.
  if (s.files->dir(BaseDir::Documents) != s.dirs.documents) {
    const std::string wanted = s.dirs.documents;
    s.dirs.documents = s.files->dir(BaseDir::Documents);
    s.dirs.prefsFile = s.dirs.documents + s.dirs.prefsFile.substr(wanted.size());
  }
  if (s.files->usable(BaseDir::Documents)) {
    std::string error;
    bool heldElsewhere = false;
    s.lock =
        DirectoryLock::acquire(s.dirs.documents, DirectoryLock::Wait::No, error, &heldElsewhere);
    if (heldElsewhere && !s.options.waitForDataDirectory) {
      DataDirectoryInUse inUse(error + "; only one may run on it at a time");
      inUse.directory = s.dirs.documents;
      throw inUse;
    }
    if (heldElsewhere) {
      if (s.options.onWaitForDataDirectory) s.options.onWaitForDataDirectory(s.dirs.documents);
      s.lock = DirectoryLock::acquire(s.dirs.documents, DirectoryLock::Wait::Yes, error);
    }
    // Without the lock a second process could purge or overwrite what this one writes: the app
    // does not run on a data directory it cannot take.
    if (!s.lock) throw std::runtime_error(error + "; the data directory cannot be taken");
  }
  if (s.lock && s.files->usable(BaseDir::Temporary)) {
    if (auto entries = s.files->list(BaseDir::Temporary))
      for (const DirEntry& entry : *entries)
        if (entry.type == DirEntry::Type::File && isPartialDownloadName(entry.name))
          s.files->remove(*s.files->pathFor(entry.name, BaseDir::Temporary));
  }

  if (s.options.manualClock) {
    auto clock = std::make_unique<ManualClock>();
    auto utc = std::make_unique<ManualUtcClock>(*clock);
    utc->set(s.options.utcStartMs);
    s.manual = clock.get();
    s.manualUtc = utc.get();
    s.clock = std::move(clock);
    s.utc = std::move(utc);
  } else {
    s.clock = std::make_unique<RealClock>();
    s.utc = std::make_unique<RealUtcClock>();
  }
  s.loop = std::make_unique<EventLoop>(*s.clock);

  // Reference-counted by SDL, so the display's own start-up of video and this do not clash.
  s.eventsInitialised = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;

  DisplayOptions displayOptions;
  displayOptions.headless = s.options.headless;
  displayOptions.pixelWidth = s.options.pixelWidth;
  displayOptions.pixelHeight = s.options.pixelHeight;
  displayOptions.title = s.options.app.name;
  displayOptions.resourcesDir = s.dirs.resources;
  displayOptions.content = s.options.content;
  s.display = std::make_unique<Display>(*s.loop, displayOptions);

  Stage& stage = s.display->stage();
  s.transitions = std::make_unique<Transitions>(*s.loop);
  s.input = std::make_unique<Input>(stage);
  // Layer order on the stage: scenes and overlays, then the ads, then native alerts on top.
  s.scenes = std::make_unique<SceneManager>(*s.loop, stage, *s.transitions);
  s.scenes->setInput(s.input.get());
  s.scenes->setContentSize(s.options.content.width, s.options.content.height);

  HttpClientOptions httpOptions;
  httpOptions.caFile = s.options.caFile;
  httpOptions.stallTimeoutMs = s.options.httpStallTimeoutMs;
  httpOptions.deadlineMs = s.options.httpDeadlineMs;
  // A burst of pictures is one thread's TLS and file writes otherwise, and that thread is then
  // the bottleneck of the whole download. Each thread has its own connection to a host, and an
  // HTTP/2 server takes some 100 to 128 streams on one (nginx's default is 128): four carry a
  // first launch's burst of a few hundred pictures at once instead of keeping half of it queued.
  httpOptions.transferThreads = 4;
  s.http = std::make_unique<HttpClient>(*s.loop, httpOptions);
  s.prefs = std::make_unique<Prefs>(s.dirs.prefsFile);

  if (s.options.makeAds) {
    s.ads = s.options.makeAds();
  } else {
    s.ads = std::make_unique<DemoAds>(*s.loop, *s.display, *s.input);
  }
  s.native = std::make_unique<Native>(*s.display, *s.input, s.options.app);
  for (const std::string& problem : s.directoryProblems) s.native->print(problem);

  s.platform.reset(new Platform{*s.clock, *s.utc, *s.loop, *s.display, *s.scenes, *s.transitions,
                                *s.input, s.theme, *s.http, *s.files, *s.prefs, *s.native, *s.ads});
  s.events = std::make_unique<SdlEventPump>(*s.loop, *s.display, *s.input);
  if (s.eventsInitialised) {
    s.watch.loop = s.loop.get();
    SDL_AddEventWatch(wakeLoopOnEvent, &s.watch);
    s.watchingEvents = true;
  }
  // A window's events come from the display server, which only SDL's own wait listens to; a
  // post ends that wait with an event of its own.
  if (!s.options.headless && s.eventsInitialised) {
    s.wakeEvent = SDL_RegisterEvents(1);
    if (s.wakeEvent == static_cast<uint32_t>(-1)) s.wakeEvent = 0;
  }
  if (s.wakeEvent) {
    s.loop->setWaker([type = s.wakeEvent] {
      SDL_Event event{};
      event.type = type;
      SDL_PushEvent(&event);
    });
  }
  s.refreshRate = s.display->refreshRate();
  s.events->onBack = [&s] { s.back(); };
}

Host::~Host() {
  Impl& s = *impl_;
  if (s.watchingEvents) SDL_DelEventWatch(wakeLoopOnEvent, &s.watch);
  s.loop->setWaker(nullptr);
  s.events.reset();
  s.platform.reset();
  s.native.reset();
  s.ads.reset();
  s.prefs.reset();
  s.files.reset();
  // Stops the transfer and check threads, which rename finished downloads into the temporary
  // directory, before the loop their completions are posted to goes away.
  s.http.reset();
  s.scenes.reset();
  s.input.reset();
  s.transitions.reset();
  s.display.reset();
  s.loop.reset();
  if (s.eventsInitialised) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  s.lock.reset();
}

Platform& Host::platform() {
  return *impl_->platform;
}
const HostOptions& Host::options() const {
  return impl_->options;
}
LogSink& Host::log() {
  return impl_->native->log();
}
ManualClock* Host::manualClock() {
  return impl_->manual;
}
ManualUtcClock* Host::manualUtc() {
  return impl_->manualUtc;
}
const std::string& Host::documentsDir() const {
  return impl_->dirs.documents;
}
const std::string& Host::temporaryDir() const {
  return impl_->files->dir(BaseDir::Temporary);
}
const std::string& Host::prefsFile() const {
  return impl_->dirs.prefsFile;
}

// The order of a turn: input first, so the touches of this turn are handled before anything
// reacts to time; then posted completions, due timers and per-turn hooks, which may start
// transitions or change the tree; then transitions step, so the frame shows where they are now;
// then the frame, drawn from the tree as every handler of the turn left it; and last the removed
// objects are freed, when no dispatch or draw walk can still hold one.
void Host::pump() {
  Impl& s = *impl_;
  s.events->poll();
  if (s.events->takeScreenChanged()) s.refreshRate = s.display->refreshRate();
  s.loop->runOnce();
  s.transitions->step();
  const int64_t frameStart = s.clock->nowMs();
  if (s.msUntilFrame() == 0 && s.display->stage().dirty() && !s.holdsFrame() &&
      s.display->renderIfDirty()) {
    s.holdingSinceMs = -1;
    s.frames.drawn(frameStart, s.clock->nowMs(), s.frameIntervalMs());
    if (s.options.onFrameDrawn) s.options.onFrameDrawn();
  }
  s.display->stage().collect();
}

// Headless, every way work arrives ends the loop's own wait: posts, and SDL events through the
// event watch. A window's events are read from the display server only inside SDL's wait, so
// there the thread sleeps in SDL_WaitEventTimeout, which the waker's event ends for a post. (The
// offscreen driver has no wait of its own: SDL would look every millisecond.)
void Host::Impl::waitForNextTurn() {
  const int64_t timeout = msUntilNextTurn();
  if (timeout == 0) return;
  if (!wakeEvent) {
    if (!eventsInitialised) return loop->waitForWork(timeout);
    // Read before the queue is looked at: an event announced later wakes the wait below.
    const uint64_t announced = watch.announced.load(std::memory_order_acquire);
    // An event added after this turn's poll but before the loop's turn cleared its wake-up would
    // otherwise wait in SDL's queue until something else woke the loop.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
      announcedLookMs = 1;
      return;
    }
    if (announced != settledAnnounced) {
      // A wake-up may have come before its event: look again shortly rather than sleep past it.
      // The queue holding other events says nothing of that one, so only time settles it.
      if (timeout >= 0 && timeout <= announcedLookMs) return loop->waitForWork(timeout);
      if (announcedLookMs <= kAnnouncedEventLookMs) {
        const int64_t look = announcedLookMs;
        announcedLookMs *= 2;
        return loop->waitForWork(look);
      }
      settledAnnounced = announced;
      announcedLookMs = 1;
    }
    return loop->waitForWork(timeout);
  }
  SDL_Event event;
  const int ms =
      timeout < 0 ? -1
                  : static_cast<int>(std::min<int64_t>(timeout, std::numeric_limits<int>::max()));
  if (SDL_WaitEventTimeout(&event, ms) && event.type != wakeEvent) events->handle(event);
}

int Host::run() {
  Impl& s = *impl_;
  while (!s.loop->quitting()) {
    pump();
    if (s.loop->quitting()) break;
    s.waitForNextTurn();
  }
  return s.loop->exitCode();
}

int64_t Host::msUntilNextTurn() const {
  return impl_->msUntilNextTurn();
}

void Host::advance(int64_t ms) {
  Impl& s = *impl_;
  if (!s.manual) return;
  const int64_t start = s.manual->nowMs();
  const int64_t end = start + std::max<int64_t>(0, ms);
  const double frame = 1000.0 / std::max(1, s.options.frameRate);
  // Steps land on whole frame boundaries from the start (16, 17, 17, ... ms at 60 fps), the last
  // one on `end`, so timers due on the way fire in their own turns.
  for (int64_t i = 1;; ++i) {
    int64_t target = std::min(end, start + static_cast<int64_t>(std::llround(i * frame)));
    s.manual->set(target);
    pump();
    if (target >= end) break;
  }
}

bool Host::pumpUntil(const std::function<bool()>& done, int64_t timeoutMs) {
  Impl& s = *impl_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Until the next turn is due (a frame or a timer), and no longer than the poll, which a post
    // ends sooner. A manual clock moves only when told: nothing falls due by waiting for it.
    int64_t wait = kRealTimePollMs;
    if (!s.manual)
      if (const int64_t next = s.msUntilNextTurn(); next >= 0) wait = std::min(wait, next);
    if (wait > 0) s.loop->waitForWork(wait);
  }
}

}  // namespace drn
