// Any store file parses to some entries, and what it parsed writes back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/prefs/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto entries = drn::Prefs::parse(std::string(reinterpret_cast<const char*>(data), size));
  auto again = drn::Prefs::parse(drn::Prefs::serialize(entries));
  if (again != entries) std::abort();
  return 0;
}
