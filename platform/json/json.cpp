#include "platform/json/json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace drn::json {

const Value* Record::find(std::string_view key) const {
  for (const Member& m : members) {
    if (m.key == key) return m.value;
  }
  return nullptr;
}

const Value* List::at(size_t oneBased) const {
  if (oneBased == 0 || oneBased > items.size()) return nullptr;
  return items[oneBased - 1];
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
  // Whole numbers below 10^14 come out of %.14g as plain integers; prices are such numbers, and
  // this spares them the formatted print. Negative zero keeps its sign through the print.
  if (std::fabs(d) < 1e14 && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(d)).ptr;
    return std::string(digits, end);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", d);
  return buf;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Storage that hands out runs of `T` from blocks that never move, so the tree's views and
// pointers stay valid, at the cost of one allocation per block.
template <class T>
class Bump {
 public:
  Bump() = default;
  Bump(const Bump&) = delete;
  Bump& operator=(const Bump&) = delete;
  ~Bump() {
    for (Block& block : blocks_) {
      std::destroy_n(block.start, block.used);
      std::allocator<T>().deallocate(block.start, block.capacity);
    }
  }

  // `n` values side by side, default-made unless they are plain data.
  T* take(size_t n) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) {
      const size_t grown = blocks_.empty() ? kFirstBlock : blocks_.back().capacity * 2;
      const size_t capacity = std::max(n, std::min(grown, kLargestBlock));
      blocks_.push_back({std::allocator<T>().allocate(capacity), 0, capacity});
    }
    Block& block = blocks_.back();
    T* run = block.start + block.used;
    // Runs of plain data are written in full by their taker before anything reads them.
    if constexpr (!std::is_trivially_default_constructible_v<T>)
      for (size_t k = 0; k < n; ++k) std::construct_at(run + k);
    block.used += n;
    return run;
  }

 private:
  static constexpr size_t kFirstBlock = 256;
  static constexpr size_t kLargestBlock = size_t(1) << 16;
  struct Block {
    T* start;
    size_t used;
    size_t capacity;
  };
  std::vector<Block> blocks_;
};

// Everything of one decoded document. The root's pointer owns it.
struct Document {
  Bump<Value> nodes;
  Bump<Member> members;
  Bump<const Value*> items;
  Bump<char> chars;

  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    char* copy = chars.take(text.size());
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }
};

// One open record or list of the walk, with the position of the next child to visit. Its members
// or items are filled in place in the run taken for the count the parser gives.
struct Frame {
  Record* record = nullptr;  // exactly one of record and list is set
  List* list = nullptr;
  size_t filled = 0;
  simdjson::dom::object::iterator objectAt, objectEnd;
  simdjson::dom::array::iterator arrayAt, arrayEnd;
  // Large records look their keys up here instead of scanning the members.
  std::unique_ptr<std::unordered_map<std::string_view, size_t>> index;
  bool hasRemoved = false;  // some member was set to null: drop the empty slots on closing
};

// Below this many members a scan finds a duplicate key faster than a hash index.
constexpr size_t kIndexFrom = 16;

// Where `key` already sits among the record's live members, or `f.filled`.
size_t slotOf(Frame& f, std::string_view key) {
  Member* members = f.record->members.data();
  if (!f.index && f.filled >= kIndexFrom) {
    f.index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
    for (size_t k = 0; k < f.filled; ++k)
      if (members[k].value) f.index->emplace(members[k].key, k);
  }
  if (f.index) {
    auto found = f.index->find(key);
    return found == f.index->end() ? f.filled : found->second;
  }
  for (size_t k = 0; k < f.filled; ++k)
    if (members[k].value && members[k].key == key) return k;
  return f.filled;
}

// A record member: a later duplicate key takes the place of the earlier one, and a null value
// removes it, so a record holds each key at most once. A removed member leaves an empty slot
// until its record closes, so the positions the index holds stay valid.
void putMember(Document& doc, Frame& f, std::string_view key, const Value* node) {
  Member* members = f.record->members.data();
  const size_t slot = slotOf(f, key);
  if (slot == f.filled) {
    if (!node) return;
    members[slot] = {doc.keep(key), node};
    ++f.filled;
    if (f.index) f.index->emplace(members[slot].key, slot);
  } else if (node) {
    members[slot].value = node;
  } else {
    members[slot].value = nullptr;
    if (f.index) f.index->erase(key);
    f.hasRemoved = true;
  }
}

// The node for `e`, its scalar value set and an empty record or list in place for a container;
// null for a JSON null.
Value* nodeFor(Document& doc, const element& e) {
  Value* node = nullptr;
  switch (e.type()) {
    case element_type::NULL_VALUE:
      return nullptr;
    case element_type::BOOL:
      node = doc.nodes.take(1);
      node->v.emplace<bool>(e.get_bool().value_unsafe());
      break;
    case element_type::INT64:
      node = doc.nodes.take(1);
      node->v.emplace<double>(double(e.get_int64().value_unsafe()));
      break;
    case element_type::UINT64:
      node = doc.nodes.take(1);
      node->v.emplace<double>(double(e.get_uint64().value_unsafe()));
      break;
    case element_type::DOUBLE:
      node = doc.nodes.take(1);
      node->v.emplace<double>(e.get_double().value_unsafe());
      break;
    case element_type::STRING:
      node = doc.nodes.take(1);
      node->v.emplace<std::string_view>(doc.keep(e.get_string().value_unsafe()));
      break;
    case element_type::OBJECT:
      node = doc.nodes.take(1);
      node->v.emplace<Record>();
      break;
    case element_type::ARRAY:
      node = doc.nodes.take(1);
      node->v.emplace<List>();
      break;
  }
  return node;
}

// The parser's element count saturates (at 0xFFFFFF in the version installed here), so a count at
// that mark or above is taken by walking the container instead.
constexpr size_t kSaturatedCount = 0xFFFFFF;

template <class Container>
size_t exactSize(const Container& c) {
  const size_t reported = c.size();
  if (reported < kSaturatedCount) return reported;
  size_t counted = 0;
  for (auto at = c.begin(), end = c.end(); at != end; ++at) ++counted;
  return counted;
}

// Opens the frame that fills the record or list `node` from `e`, with room for every child.
void open(Document& doc, std::vector<Frame>& stack, Value& node, const element& e) {
  Frame& f = stack.emplace_back();
  if (auto* record = std::get_if<Record>(&node.v)) {
    simdjson::dom::object o = e.get_object().value_unsafe();
    f.record = record;
    const size_t count = exactSize(o);
    record->members = {doc.members.take(count), count};
    f.objectAt = o.begin();
    f.objectEnd = o.end();
  } else {
    simdjson::dom::array a = e.get_array().value_unsafe();
    f.list = &std::get<List>(node.v);
    const size_t count = exactSize(a);
    f.list->items = {doc.items.take(count), count};
    f.arrayAt = a.begin();
    f.arrayEnd = a.end();
  }
}

void close(Frame& f) {
  if (!f.record) return;
  Member* begin = f.record->members.data();
  Member* end = begin + f.filled;
  if (f.hasRemoved) end = std::remove_if(begin, end, [](const Member& m) { return !m.value; });
  f.record->members = {begin, static_cast<size_t>(end - begin)};
}

// Walks the document with an explicit stack, so the depth of the input never reaches the call
// stack (the parser has already refused anything deeper than the limit).
ValuePtr buildTree(const element& root) {
  auto doc = std::make_shared<Document>();
  Value* top = nodeFor(*doc, root);
  std::vector<Frame> stack;
  if (top->isRecord() || top->isList()) open(*doc, stack, *top, root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    element child;
    if (f.record) {
      if (f.objectAt == f.objectEnd) {
        close(f);
        stack.pop_back();
        continue;
      }
      auto field = *f.objectAt;
      ++f.objectAt;
      child = field.value;
      Value* node = nodeFor(*doc, child);
      putMember(*doc, f, field.key, node);
      // `f` may dangle once `open` grows the stack; it is not used after this point.
      if (node && (node->isRecord() || node->isList())) open(*doc, stack, *node, child);
    } else {
      if (f.arrayAt == f.arrayEnd) {
        stack.pop_back();
        continue;
      }
      child = *f.arrayAt;
      ++f.arrayAt;
      Value* node = nodeFor(*doc, child);
      f.list->items[f.filled++] = node;
      if (node && (node->isRecord() || node->isList())) open(*doc, stack, *node, child);
    }
  }
  return ValuePtr(std::move(doc), top);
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
  if (root.is_null()) return {nullptr, "the document is null"};
  return {buildTree(root), {}};
}

}  // namespace drn::json
