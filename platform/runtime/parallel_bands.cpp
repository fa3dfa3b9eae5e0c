/*
 * Helper threads take the bands after the first and are joined before returning, so the callback
 * may use the caller's locals.
 */
#include "platform/runtime/parallel_bands.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace drn {

void forEachBand(int count, int threads, const std::function<void(int, int)>& band) {
  if (count <= 0) return;
  const int pieces = std::clamp(threads, 1, count);
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(pieces - 1));
  // Ten rows in 3 pieces give edges 0, 3, 6, 10.
  auto edge = [&](int i) { return static_cast<int>(static_cast<long long>(count) * i / pieces); };
  for (int i = 1; i < pieces; ++i) helpers.emplace_back(band, edge(i), edge(i + 1));
  band(0, edge(1));
  for (auto& t : helpers) t.join();
}

int pixelThreads() {
  // hardware_concurrency may return 0 when unknown, which becomes 1.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

}  // namespace drn
