#include "platform/json/json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>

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
    // Compared as views: a step costs no temporary string.
    const std::string_view name(key);
    at = nullptr;
    for (const auto& [memberName, value] : r->members) {
      if (memberName == name) {
        at = value.get();
        break;
      }
    }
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

// Every value of one document, built in place in blocks that never move, so the whole tree costs
// a handful of allocations besides its texts and member vectors. The root's pointer owns the
// arena; the pointers inside the tree only refer to their nodes (an owning one would keep its
// own arena alive forever).
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (Block& block : blocks_) {
      std::destroy_n(block.nodes, block.used);
      std::allocator<Value>().deallocate(block.nodes, block.capacity);
    }
  }

  Value* make() {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
      const size_t capacity =
          blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
      blocks_.push_back({std::allocator<Value>().allocate(capacity), 0, capacity});
    }
    Block& block = blocks_.back();
    return std::construct_at(block.nodes + block.used++);
  }

 private:
  static constexpr size_t kFirstBlock = 64;
  static constexpr size_t kLargestBlock = 16384;
  struct Block {
    Value* nodes;
    size_t used;
    size_t capacity;
  };
  std::vector<Block> blocks_;
};

ValuePtr referTo(Value* node) {
  return ValuePtr(ValuePtr(), node);
}

// One open record or list of the walk, with the position of the next child to visit.
struct Frame {
  Record* record = nullptr;  // exactly one of record and list is set
  List* list = nullptr;
  simdjson::dom::object::iterator objectAt, objectEnd;
  simdjson::dom::array::iterator arrayAt, arrayEnd;
  // Large records look their keys up here instead of scanning the members. The views point into
  // the member names, which stay in place while the record is open: its vector is reserved to the
  // parser's count of fields.
  std::unique_ptr<std::unordered_map<std::string_view, size_t>> index;
  bool hasRemoved = false;  // some member was set to null: drop the empty slots on closing
};

// Below this many members a scan finds a duplicate key faster than a hash index.
constexpr size_t kIndexFrom = 16;

// Where `key` already sits among the record's live members, or members.size().
size_t slotOf(Frame& f, std::string_view key) {
  auto& members = f.record->members;
  if (!f.index && members.size() >= kIndexFrom) {
    f.index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
    for (size_t k = 0; k < members.size(); ++k)
      if (members[k].second) f.index->emplace(members[k].first, k);
  }
  if (f.index) {
    auto found = f.index->find(key);
    return found == f.index->end() ? members.size() : found->second;
  }
  for (size_t k = 0; k < members.size(); ++k)
    if (members[k].second && members[k].first == key) return k;
  return members.size();
}

// A record member: a later duplicate key takes the place of the earlier one, and a null value
// removes it, so a record holds each key at most once. A removed member leaves an empty slot
// until its record closes, so the positions the index holds stay valid.
void putMember(Frame& f, std::string_view key, Value* node) {
  auto& members = f.record->members;
  const size_t slot = slotOf(f, key);
  if (slot == members.size()) {
    if (!node) return;
    members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                         std::forward_as_tuple(referTo(node)));
    if (f.index) f.index->emplace(members.back().first, slot);
  } else if (node) {
    members[slot].second = referTo(node);
  } else {
    members[slot].second = nullptr;
    if (f.index) f.index->erase(key);
    f.hasRemoved = true;
  }
}

// The node for `e`, its scalar value set and an empty record or list in place for a container;
// null for a JSON null.
Value* nodeFor(Arena& arena, const element& e) {
  Value* node = nullptr;
  switch (e.type()) {
    case element_type::NULL_VALUE:
      return nullptr;
    case element_type::BOOL:
      node = arena.make();
      node->v.emplace<bool>(e.get_bool().value_unsafe());
      break;
    case element_type::INT64:
      node = arena.make();
      node->v.emplace<double>(double(e.get_int64().value_unsafe()));
      break;
    case element_type::UINT64:
      node = arena.make();
      node->v.emplace<double>(double(e.get_uint64().value_unsafe()));
      break;
    case element_type::DOUBLE:
      node = arena.make();
      node->v.emplace<double>(e.get_double().value_unsafe());
      break;
    case element_type::STRING:
      node = arena.make();
      node->v.emplace<std::string>(e.get_string().value_unsafe());
      break;
    case element_type::OBJECT:
      node = arena.make();
      node->v.emplace<Record>();
      break;
    case element_type::ARRAY:
      node = arena.make();
      node->v.emplace<List>();
      break;
  }
  return node;
}

// Opens the frame that fills the record or list `node` from `e`, sized from what the parser
// counted.
void open(std::vector<Frame>& stack, Value& node, const element& e) {
  Frame& f = stack.emplace_back();
  if (auto* record = std::get_if<Record>(&node.v)) {
    simdjson::dom::object o = e.get_object().value_unsafe();
    f.record = record;
    record->members.reserve(o.size());
    f.objectAt = o.begin();
    f.objectEnd = o.end();
  } else {
    simdjson::dom::array a = e.get_array().value_unsafe();
    f.list = &std::get<List>(node.v);
    f.list->items.reserve(a.size());
    f.arrayAt = a.begin();
    f.arrayEnd = a.end();
  }
}

void close(Frame& f) {
  if (f.hasRemoved)
    std::erase_if(f.record->members, [](const auto& member) { return !member.second; });
}

// Walks the document with an explicit stack, so the depth of the input never reaches the call
// stack (the parser has already refused anything deeper than the limit).
ValuePtr buildTree(const element& root) {
  auto arena = std::make_shared<Arena>();
  Value* top = nodeFor(*arena, root);
  std::vector<Frame> stack;
  if (top->isRecord() || top->isList()) open(stack, *top, root);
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
      Value* node = nodeFor(*arena, child);
      putMember(f, field.key, node);
      // `f` may dangle once `open` grows the stack; it is not used after this point.
      if (node && (node->isRecord() || node->isList())) open(stack, *node, child);
    } else {
      if (f.arrayAt == f.arrayEnd) {
        stack.pop_back();
        continue;
      }
      child = *f.arrayAt;
      ++f.arrayAt;
      Value* node = nodeFor(*arena, child);
      f.list->items.push_back(node ? referTo(node) : nullptr);
      if (node && (node->isRecord() || node->isList())) open(stack, *node, child);
    }
  }
  return ValuePtr(std::move(arena), top);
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
