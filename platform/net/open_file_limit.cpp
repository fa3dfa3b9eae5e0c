/*
 * Reads and raises the process's soft descriptor limit, counts what is open, and turns the two
 * into a bound on concurrent transfers.
 */
#include "platform/net/open_file_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

namespace drn {

int64_t openFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  // Cast to int64_t, RLIM_INFINITY would come out negative.
  if (limit.rlim_cur == RLIM_INFINITY) return INT64_MAX;
  return static_cast<int64_t>(limit.rlim_cur);
}

int64_t raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);  // a refusal leaves the soft limit as it was
  }
  return openFileLimit();
}

int64_t openFileCount() {
  std::error_code error;
  int64_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return error ? 0 : count;
}

int inFlightBoundFor(int64_t openFiles, int64_t alreadyOpen) {
  // With 1024 allowed and 64 open, 960 / 6 gives 160; a negative room is clamped up to
  // kFewestTransfers.
  const int64_t room = (openFiles - alreadyOpen) / 6;
  return static_cast<int>(std::clamp<int64_t>(room, kFewestTransfers, kMostTransfers));
}

}  // namespace drn
