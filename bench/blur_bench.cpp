// Blur: the display's capture of a full 1080 x 2340 headless frame and its blur (kernel 15,
// sigma 120) until the blurred pixels have arrived, against one copy of the frame's pixels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "context/config.h"
#include "platform/display/content_area.h"
#include "platform/display/display.h"
#include "platform/display/display_object.h"
#include "platform/effects/reduced_blur.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace {

struct Headless {
  drn::RealClock clock;
  drn::EventLoop loop{clock};
  std::unique_ptr<drn::Display> display;
  Headless() {
    drn::DisplayOptions options;
    options.content = drn::config::contentArea();
    options.headless = true;
    options.pixelWidth = 1080;
    options.pixelHeight = 2340;
    if (const char* dir = std::getenv("DRN_BENCH_RESOURCES")) options.resourcesDir = dir;
    display = std::make_unique<drn::Display>(loop, options);
    display->render();
  }
  void settle() {
    while (display->pendingWork() > 0) {
      loop.runOnce();
      if (display->pendingWork() > 0) loop.waitForWork(1);
    }
  }
};

Headless& headless() {
  static Headless h;
  return h;
}

void BM_capture_and_blur(benchmark::State& state) {
  Headless& h = headless();
  for (auto _ : state) {
    // As the dashboard's backdrop makes it.
    std::unique_ptr<drn::Image> image =
        h.display->captureScreen(drn::captureShrinkForBlur(h.display->metrics().scale, 15, 120));
    h.display->blur(*image, 15, 120);
    h.settle();
    benchmark::DoNotOptimize(image.get());
  }
}

// The capture alone, to tell its share of the figure from the blur's.
void BM_capture_only(benchmark::State& state) {
  Headless& h = headless();
  for (auto _ : state) {
    std::unique_ptr<drn::Image> image =
        h.display->captureScreen(drn::captureShrinkForBlur(h.display->metrics().scale, 15, 120));
    h.settle();
    benchmark::DoNotOptimize(image.get());
  }
}

void BM_copy_frame_pixels(benchmark::State& state) {
  Headless& h = headless();
  std::shared_ptr<drn::PixelBuffer> frame = h.display->readPixels();
  std::vector<uint32_t> copy(frame->rgba.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame->rgba.data(), copy.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_capture_and_blur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_capture_only)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_copy_frame_pixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
