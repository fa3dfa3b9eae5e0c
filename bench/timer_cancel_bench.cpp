// Timers: setting N jittered one-shot timers and cancelling every one of them in a random order,
// as a screen of tiles that all wait to retry does when it goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace {

void cancelJitteredTimers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  drn::ManualClock clock;
  drn::EventLoop loop(clock);
  std::mt19937 random(11);
  std::vector<drn::TimerId> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (auto& id : ids) id = loop.setTimeout(static_cast<int64_t>(random() % 30000), [] {});
    std::shuffle(ids.begin(), ids.end(), random);
    for (drn::TimerId id : ids) loop.cancel(id);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(cancelJitteredTimers)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
