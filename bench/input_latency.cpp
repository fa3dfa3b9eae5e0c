// Input latency figure: the whole app on the settled dashboard, headless, with its real loop;
// another thread, as a device's driver does, pushes a finger onto the settings button at random
// moments (150 to 400 ms apart, fixed seed) and times each push to the end of the first frame
// that shows the button pressed. The finger then slides off the button and lifts, which opens
// nothing. Prints one line:
//   latency touches=<n> p50_ms=<m> p99_ms=<p> frame_ms=<interval>
// Settings come from the environment (DRENLOWE_*), as the app's do.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/host_options.h"
#include "context/settings.h"
#include "platform/display/display.h"
#include "platform/host/host.h"
#include "platform/net/http_client.h"
#include "platform/platform.h"
#include "platform/runtime/event_loop.h"
#include "platform/scene/scene_manager.h"
#include "platform/transition/transitions.h"
#include "platform/widget/widgets.h"

namespace {

using Steady = std::chrono::steady_clock;

double msBetween(Steady::time_point a, Steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

drn::DisplayObject* findNamed(drn::DisplayObject& o, const std::string& name) {
  if (o.name == name && !o.removed()) return &o;
  for (const auto& c : o.children())
    if (auto* f = findNamed(*c, name)) return f;
  return nullptr;
}

void pushFinger(uint32_t type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = 1;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.pressure = 1;
  SDL_PushEvent(&e);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace drn;
  std::string dataDir;
  int touches = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--data-dir") dataDir = argv[i + 1];
    if (flag == "--touches") touches = std::max(1, std::atoi(argv[i + 1]));
  }
  SettingsResult settings =
      loadSettings(dataDir + "/drenlowe.conf", [](const char* name) { return std::getenv(name); });
  if (!settings) {
    std::fprintf(stderr, "input_latency: %s\n", settings.message().c_str());
    return 2;
  }
  HostOptions options = appHostOptions();
  options.headless = true;
  options.pixelWidth = 1080;
  options.pixelHeight = 2340;
  options.dataDir = dataDir;
  options.caFile = settings->caFile;

  // Written on the event thread after each frame, read by the touching thread.
  std::atomic<int> pressedTouch{0};  // the touch whose pressed button a frame showed last
  std::atomic<int64_t> pressedFrameNs{0};
  std::atomic<int> currentTouch{0};
  Button* button = nullptr;
  options.onFrameDrawn = [&] {
    if (button && button->pressed() && pressedTouch != currentTouch) {
      pressedFrameNs = Steady::now().time_since_epoch().count();
      pressedTouch = currentTouch.load();
    }
  };

  Host host(options);
  App app(host.platform(), *settings);
  Platform& p = host.platform();
  app.main();

  std::atomic<bool> ready{false};
  std::atomic<float> buttonX{0}, buttonY{0};
  std::vector<double> latencies;
  std::string failure;
  std::thread toucher([&] {
    // Settled: the dashboard in front with its listing, nothing pending, the last frame current.
    const auto deadline = Steady::now() + std::chrono::seconds(60);
    while (!ready && Steady::now() < deadline) {
      p.loop.post([&] {
        if (p.scenes.currentName() != "mainStore" || p.http.inFlight() > 0 ||
            p.display.pendingWork() > 0 || p.transitions.running() || p.scenes.transitioning() ||
            p.display.stage().dirty())
          return;
        button = dynamic_cast<Button*>(findNamed(p.display.stage(), "settingsButton"));
        if (!button) return;
        const ScreenMetrics& m = p.display.metrics();
        const Rect2 b = button->contentBounds();
        buttonX = ((b.x + b.w / 2) - m.originX) * m.scale / static_cast<float>(m.pixelWidth);
        buttonY = ((b.y + b.h / 2) - m.originY) * m.scale / static_cast<float>(m.pixelHeight);
        ready = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ready) {
      failure = "the dashboard did not settle within 60 s";
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::mt19937 random(20);
      std::uniform_int_distribution<int> gapMs(150, 400);
      for (int k = 1; k <= touches && failure.empty(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
        currentTouch = k;
        const auto pushed = Steady::now();
        pushFinger(SDL_FINGERDOWN, buttonX, buttonY);
        while (pressedTouch != k && msBetween(pushed, Steady::now()) < 5000)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (pressedTouch != k) {
          failure = "touch " + std::to_string(k) + " showed no pressed button within 5 s";
          break;
        }
        const Steady::time_point shown{Steady::duration(pressedFrameNs.load())};
        latencies.push_back(msBetween(pushed, shown));
        // Off the button and up: a release outside opens nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pushFinger(SDL_FINGERMOTION, 0.5f, 0.9f);
        pushFinger(SDL_FINGERUP, 0.5f, 0.9f);
      }
    }
    p.loop.post([&] { p.loop.quit(0); });
  });
  host.run();
  toucher.join();
  if (!failure.empty() || latencies.empty()) {
    std::fprintf(stderr, "input_latency: %s\n", failure.c_str());
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double share) {
    const size_t i = std::min(latencies.size() - 1,
                              static_cast<size_t>(share * static_cast<double>(latencies.size())));
    return latencies[i];
  };
  std::printf("latency touches=%zu p50_ms=%.3f p99_ms=%.3f frame_ms=%.3f\n", latencies.size(),
              at(0.5), at(0.99), 1000.0 / std::max(1, options.frameRate));
  return 0;
}
