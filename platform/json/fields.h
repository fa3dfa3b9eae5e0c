#pragma once
// Reading optional fields out of a decoded document, where any step may be missing or of another
// kind: each reader takes a null value and gives nothing back for it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace drn::json {

// The member `key` of `record` when it is a record that has one; null otherwise.
const Value* memberOf(const Value* record, std::string_view key);

// The text of `v` when it is text.
std::optional<std::string> textOf(const Value* v);

}  // namespace drn::json
