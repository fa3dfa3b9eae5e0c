#pragma once
// Splits a range of rows (or columns) into contiguous bands and runs one band per thread, the
// caller's thread taking the first. Returns when every band is done.
#include <functional>

namespace drn {

// Calls `band(begin, end)` over [0, count) in up to `threads` pieces; bands never overlap.
void forEachBand(int count, int threads, const std::function<void(int begin, int end)>& band);

// Threads worth using for pixel work on this machine.
int pixelThreads();

}  // namespace drn
