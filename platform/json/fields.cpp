/*
 * Both readers turn a missing or mismatched step into an empty result, so lookups chain unchecked;
 * textOf copies the bytes, so its string outlives the document.
 */
#include "platform/json/fields.h"

namespace drn::json {

const Value* memberOf(const Value* record, std::string_view key) {
  if (!record) return nullptr;
  const std::optional<Record> r = record->record();
  return r ? r->find(key) : nullptr;
}

std::optional<std::string> textOf(const Value* v) {
  if (!v) return std::nullopt;
  if (const std::optional<std::string_view> t = v->text()) return std::string(*t);
  return std::nullopt;
}

}  // namespace drn::json
