#include "shop/listing_lists.h"

namespace drn {
namespace {

std::optional<std::string> textAt(const json::Value* entry,
                                  std::initializer_list<const char*> path) {
  const json::Value* v = entry ? entry->path(path) : nullptr;
  if (v && v->isText()) return *v->text();
  return std::nullopt;
}

std::optional<FieldValue> fieldAt(const json::Value* entry,
                                  std::initializer_list<const char*> path) {
  const json::Value* v = entry ? entry->path(path) : nullptr;
  if (!v) return std::nullopt;
  if (const auto* s = v->text()) return FieldValue{*s, false, 0};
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
  for (size_t k = 1; k <= s.urls->size(); ++k) {
    const json::Value* entry = s.urls->at(k);
    if (entry && !entry->isRecord()) entry = nullptr;
    s.tableImageBackground.push(textAt(entry, {"item", "images", "background"}));
    s.tableFeaturedBackground.push(textAt(entry, {"item", "images", "fbackground"}));
    s.tableName.push(fieldAt(entry, {"item", "name"}));
    s.tableVBucks.push(fieldAt(entry, {"store", "cost"}));
    s.tableType.push(fieldAt(entry, {"item", "type"}));
  }
}


}  // namespace drn
