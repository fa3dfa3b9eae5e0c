// Any script text parses to steps or to an error naming a line, without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = drn::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok() && parsed.errorLine <= 0) std::abort();
  return 0;
}
