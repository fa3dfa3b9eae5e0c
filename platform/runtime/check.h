#pragma once
// Checks of the engine's invariants. A failed check is a bug in the caller, never an input error:
// it names the misuse and stops the process, in every build.
#include <cstdio>
#include <cstdlib>

#define DRN_CHECK(condition, misuse)                                                 \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, misuse); \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)

// The same, only in builds with assertions on: for checks on paths too hot to pay for them in a
// release build.
#ifdef NDEBUG
#define DRN_DEBUG_CHECK(condition, misuse) \
  do {                                     \
  } while (false)
#else
#define DRN_DEBUG_CHECK(condition, misuse) DRN_CHECK(condition, misuse)
#endif
