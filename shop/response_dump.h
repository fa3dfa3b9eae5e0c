#pragma once
// Writes a decoded value to the log, one line per write: records and lists open with their
// identity and " {", members stand two columns right of it, a value met twice is written "*id".
#include <functional>
#include <string>

#include "platform/json/json.h"

namespace drn {

void dumpValue(const json::Value& value, const std::function<void(const std::string&)>& write);

}  // namespace drn
