#pragma once
// A summary of frame durations for the automation script's frame-stats step.
#include <string>
#include <vector>

namespace drn {

struct FrameStats {
  int frames = 0;
  double meanMs = 0;
  double p99Ms = 0;  // nearest rank: the smallest duration at least 99% of the frames reach
  // Frames in which a picture in view showed nothing while its pixels were on their way.
  int placeholderFrames = 0;
};

FrameStats summarizeFrames(std::vector<double> durationsMs);

// "frames=<n> mean_ms=<m> p99_ms=<p> placeholder_frames=<k>", milliseconds to three decimals.
std::string describe(const FrameStats& stats);

}  // namespace drn
