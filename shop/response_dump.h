#pragma once
// Writes a decoded value to the log, one line per write: records and lists open with their
// identity and " {", members stand two columns right of it, a value met twice is written "*id".
// The lines of one dump stop at a bound on the bytes they hold, with a last line that says so.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/json/json.h"

namespace drn {

// A 2 MB listing dumps to about 6.5 MB of lines; each level of a record is indented by its key,
// so a small hostile document could otherwise dump to gigabytes.
inline constexpr size_t kDumpLimitBytes = size_t(32) << 20;

void dumpValue(const json::Value& value, const std::function<void(const std::string&)>& write,
               size_t limitBytes = kDumpLimitBytes);

}  // namespace drn
