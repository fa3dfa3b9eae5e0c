#include "platform/json/json.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdio>

namespace drn::json {

const Value* Record::find(const std::string& key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return value.get();
  }
  return nullptr;
}

const Value* List::at(size_t oneBased) const {
  if (oneBased == 0 || oneBased > items.size()) return nullptr;
  return items[oneBased - 1].get();
}

const Value* Value::path(std::initializer_list<const char*> keys) const {
  const Value* at = this;
  for (const char* key : keys) {
    const Record* r = at->record();
    if (!r) return nullptr;
    at = r->find(key);
    if (!at) return nullptr;
  }
  return at;
}

std::string Value::identity() const {
  if (!isRecord() && !isList()) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  return buf;
}

std::string numberText(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", d);
  return buf;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A scalar element as a value; records and lists are filled by the walk. Null is no value.
ValuePtr scalarValue(const element& e) {
  auto value = std::make_shared<Value>();
  switch (e.type()) {
    case element_type::BOOL:
      value->v = bool(e.get_bool().value_unsafe());
      break;
    case element_type::INT64:
      value->v = double(e.get_int64().value_unsafe());
      break;
    case element_type::UINT64:
      value->v = double(e.get_uint64().value_unsafe());
      break;
    case element_type::DOUBLE:
      value->v = e.get_double().value_unsafe();
      break;
    case element_type::STRING:
      value->v = std::string(e.get_string().value_unsafe());
      break;
    case element_type::OBJECT:
      value->v = Record{};
      break;
    case element_type::ARRAY:
      value->v = List{};
      break;
    case element_type::NULL_VALUE:
      return nullptr;
  }
  return value;
}

// A record member: a later duplicate key takes the place of the earlier one, and a null value
// removes it, so a record holds each key at most once.
void putMember(Record& record, std::string key, ValuePtr value) {
  auto it = std::find_if(record.members.begin(), record.members.end(),
                         [&](const auto& m) { return m.first == key; });
  if (it == record.members.end()) {
    if (value) record.members.emplace_back(std::move(key), std::move(value));
  } else if (value) {
    it->second = std::move(value);
  } else {
    record.members.erase(it);
  }
}

// One open record or list of the walk, with the position of the next child to visit.
struct Frame {
  Value* target;
  simdjson::dom::object::iterator objectAt, objectEnd;
  simdjson::dom::array::iterator arrayAt, arrayEnd;
  bool isObject;
};

// Walks the document with an explicit stack, so the depth of the input never reaches the call
// stack (the parser has already refused anything deeper than the limit).
ValuePtr walk(const element& root) {
  ValuePtr top = scalarValue(root);
  if (!top || (!top->isRecord() && !top->isList())) return top;
  std::vector<Frame> stack;
  auto open = [&stack](Value* target, const element& e) {
    Frame f{};
    f.target = target;
    f.isObject = target->isRecord();
    if (f.isObject) {
      simdjson::dom::object o = e.get_object().value_unsafe();
      f.objectAt = o.begin();
      f.objectEnd = o.end();
    } else {
      simdjson::dom::array a = e.get_array().value_unsafe();
      f.arrayAt = a.begin();
      f.arrayEnd = a.end();
    }
    stack.push_back(f);
  };
  open(top.get(), root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    element child;
    ValuePtr value;
    if (f.isObject) {
      if (f.objectAt == f.objectEnd) {
        stack.pop_back();
        continue;
      }
      auto field = *f.objectAt;
      ++f.objectAt;
      child = field.value;
      value = scalarValue(child);
      putMember(std::get<Record>(f.target->v), std::string(field.key), value);
    } else {
      if (f.arrayAt == f.arrayEnd) {
        stack.pop_back();
        continue;
      }
      child = *f.arrayAt;
      ++f.arrayAt;
      value = scalarValue(child);
      std::get<List>(f.target->v).items.push_back(value);
    }
    // `f` may dangle once `open` grows the stack; it is not used after this point.
    if (value && (value->isRecord() || value->isList())) open(value.get(), child);
  }
  return top;
}

}  // namespace

DecodeResult decode(std::string_view body, size_t maxDepth) {
  simdjson::dom::parser parser;
  auto capacity = std::max<size_t>(body.size(), simdjson::dom::MINIMAL_DOCUMENT_CAPACITY);
  // The parser counts the document itself as a level: n nested containers need a depth of n + 1.
  size_t depth = std::min(maxDepth, size_t(1) << 20) + 1;
  if (auto err = parser.allocate(capacity, depth); err) {
    return {nullptr, simdjson::error_message(err)};
  }
  element root;
  if (auto err = parser.parse(body.data(), body.size()).get(root); err) {
    return {nullptr, simdjson::error_message(err)};
  }
  ValuePtr value = walk(root);
  if (!value) return {nullptr, "the document is null"};
  return {std::move(value), {}};
}

}  // namespace drn::json
