#include "shop/listing_lists.h"

namespace drn {
namespace {

const json::Value* memberOf(const json::Value* record, const char* key) {
  return record ? record->path({key}) : nullptr;
}

std::optional<std::string> textOf(const json::Value* v) {
  if (v && v->isText()) return std::string(*v->text());
  return std::nullopt;
}

std::optional<FieldValue> fieldOf(const json::Value* v) {
  if (!v) return std::nullopt;
  if (const auto* s = v->text()) return FieldValue{std::string(*s), false, 0};
  if (const auto* d = std::get_if<double>(&v->v)) return FieldValue{json::numberText(*d), true, *d};
  if (const auto* b = std::get_if<bool>(&v->v)) return FieldValue{*b ? "true" : "false", false, 0};
  return std::nullopt;
}

}  // namespace

void fillListingLists(AppState& s) {
  s.tableImageBackground.clear();
  s.tableFeaturedBackground.clear();
  s.tableName.clear();
  s.tableVBucks.clear();
  s.tableType.clear();
  const size_t count = s.urls->size();
  for (auto* list : {&s.tableImageBackground.entries, &s.tableFeaturedBackground.entries})
    list->reserve(count);
  for (auto* list : {&s.tableName.entries, &s.tableVBucks.entries, &s.tableType.entries})
    list->reserve(count);
  for (size_t k = 1; k <= count; ++k) {
    const json::Value* entry = s.urls->at(k);
    if (entry && !entry->isRecord()) entry = nullptr;
    // Each record on the way is looked up once for all the fields below it.
    const json::Value* item = memberOf(entry, "item");
    const json::Value* images = memberOf(item, "images");
    s.tableImageBackground.push(textOf(memberOf(images, "background")));
    s.tableFeaturedBackground.push(textOf(memberOf(images, "fbackground")));
    s.tableName.push(fieldOf(memberOf(item, "name")));
    s.tableVBucks.push(fieldOf(memberOf(memberOf(entry, "store"), "cost")));
    s.tableType.push(fieldOf(memberOf(item, "type")));
  }
}

}  // namespace drn
