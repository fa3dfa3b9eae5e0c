/*
 * Boils a batch of frame durations down to count, mean and 99th percentile, and formats them as
 * one line.
 */
#include "platform/headless/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace drn {

FrameStats summarizeFrames(std::vector<double> durationsMs) {
  FrameStats stats;
  if (durationsMs.empty()) return stats;
  stats.frames = static_cast<int>(durationsMs.size());
  stats.meanMs = std::accumulate(durationsMs.begin(), durationsMs.end(), 0.0) / stats.frames;
  // For 250 frames the rank is ceil(247.5) = 248, so index 247. nth_element then reorders the
  // vector, which is this function's own copy.
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * stats.frames));
  auto p99 = durationsMs.begin() + static_cast<std::ptrdiff_t>(std::max<size_t>(rank, 1) - 1);
  std::nth_element(durationsMs.begin(), p99, durationsMs.end());
  stats.p99Ms = *p99;
  return stats;
}

std::string describe(const FrameStats& stats) {
  char text[128];
  std::snprintf(text, sizeof text, "frames=%d mean_ms=%.3f p99_ms=%.3f placeholder_frames=%d",
                stats.frames, stats.meanMs, stats.p99Ms, stats.placeholderFrames);
  return text;
}

}  // namespace drn
