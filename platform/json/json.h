#pragma once
// The decoded form of a JSON document: an object is a record keyed by text, an array a list
// indexed from 1, null no value (a member whose value is null is absent), a number a double.
// Every record and list has an identity that tells it apart from the others alive.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace drn::json {

struct Value;
// The root returned by decode() owns the whole document: every node, member, item and text lives
// in arenas behind it, and the views and pointers inside the tree refer into them. Keep the root
// alive for as long as any inner value is used.
using ValuePtr = std::shared_ptr<Value>;

struct Member {
  std::string_view key;
  const Value* value;  // never null: a null member is left out
};

struct Record {
  std::span<Member> members;  // in document order
  const Value* find(std::string_view key) const;
};

struct List {
  std::span<const Value*> items;  // item k (1-based) is items[k - 1]; a null item is a null pointer
  size_t size() const { return items.size(); }
  const Value* at(size_t oneBased) const;
};

struct Value {
  std::variant<std::monostate, bool, double, std::string_view, Record, List> v;
  bool isRecord() const { return std::holds_alternative<Record>(v); }
  bool isList() const { return std::holds_alternative<List>(v); }
  bool isText() const { return std::holds_alternative<std::string_view>(v); }
  bool isNumber() const { return std::holds_alternative<double>(v); }
  bool isBool() const { return std::holds_alternative<bool>(v); }
  const Record* record() const { return std::get_if<Record>(&v); }
  const List* list() const { return std::get_if<List>(&v); }
  const std::string_view* text() const { return std::get_if<std::string_view>(&v); }
  // Follows a path of member names through records; null when any step is missing.
  const Value* path(std::initializer_list<const char*> keys) const;
  // The identity text of a record or list (its address); empty for other values.
  std::string identity() const;
};

struct DecodeResult {
  ValuePtr value;     // null on error
  std::string error;  // what was wrong, when value is null
};

// Never throws. Refuses nesting deeper than `maxDepth` containers ("[[1]]" is 2 deep).
DecodeResult decode(std::string_view body, size_t maxDepth = 1024);

// A number as decimal text with up to 14 significant digits ("800", "0.1", "1e+20").
std::string numberText(double d);

}  // namespace drn::json
