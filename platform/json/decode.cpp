// The decoder: simdjson's on-demand parser walked once, in document order, straight into the
// document's run of slots (tape.h). Nothing of the parser's own tree is made, so the peak of a
// decode is the body, the parser's index of structural characters and the run itself.
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/tape.h"

namespace drn::json {
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using tape::Kind;

// Everything of one decoded document. The root's pointer owns it.
struct Document {
  std::vector<Value> slots;
  std::vector<std::unique_ptr<tape::Mend>> mends;
};

// The keys of a large record that is being read, by where their member stands: an open-addressed
// table of (hash, slot) pairs, so that a record of millions of members is indexed at 8 to 16
// bytes a member.
class KeyIndex {
 public:
  // The slot of `key`'s live member, or 0.
  template <class KeyAt>
  uint64_t find(std::string_view key, const KeyAt& keyAt) const {
    if (buckets_.empty()) return 0;
    const uint32_t hash = hashOf(key);
    for (size_t at = hash & mask(); buckets_[at]; at = (at + 1) & mask()) {
      const uint64_t b = buckets_[at];
      if (b != kGone && uint32_t(b >> 32) == hash && keyAt(uint32_t(b)) == key) return uint32_t(b);
    }
    return 0;
  }

  void insert(std::string_view key, uint64_t slot) {
    if (2 * (used_ + 1) > buckets_.size()) grow();
    place((uint64_t(hashOf(key)) << 32) | slot);
    ++used_;
  }

  void erase(std::string_view key, uint64_t slot) {
    if (buckets_.empty()) return;
    const uint32_t hash = hashOf(key);
    for (size_t at = hash & mask(); buckets_[at]; at = (at + 1) & mask()) {
      if (buckets_[at] != kGone && uint32_t(buckets_[at]) == slot) {
        buckets_[at] = kGone;  // stays counted in `used_` until the next growth drops it
        return;
      }
    }
  }

 private:
  // A removed entry: no live slot is ever 2^32 - 1 with hash 2^32 - 1.
  static constexpr uint64_t kGone = ~uint64_t(0);

  static uint32_t hashOf(std::string_view key) {
    const size_t h = std::hash<std::string_view>()(key);
    return uint32_t(h ^ (h >> 32));
  }
  size_t mask() const { return buckets_.size() - 1; }

  void place(uint64_t entry) {
    size_t at = uint32_t(entry >> 32) & mask();
    while (buckets_[at]) at = (at + 1) & mask();
    buckets_[at] = entry;
  }

  void grow() {
    std::vector<uint64_t> old = std::move(buckets_);
    buckets_.assign(std::max<size_t>(64, old.size() * 2), 0);
    used_ = 0;
    for (uint64_t b : old) {
      if (!b || b == kGone) continue;
      place(b);
      ++used_;
    }
  }

  std::vector<uint64_t> buckets_;
  size_t used_ = 0;
};

// Below this many members a scan finds a duplicate key faster than an index.
constexpr size_t kIndexFrom = 16;

// One open record or list of the walk, with the parser's position in it.
struct Frame {
  // Provided, so that opening a frame does not zero all of it first: `fewKeys` is read only up to
  // `fewCount`.
  Frame() {}
  uint64_t header = 0;
  bool isRecord = false;
  bool stepPending = false;  // the current child was a container, now closed: step past it
  uint64_t count = 0;        // items, or live members
  od::array_iterator item, itemsEnd;
  od::object_iterator field, fieldsEnd;
  // The slots of the live keys: side by side while the record is small, indexed past that.
  std::array<uint32_t, kIndexFrom> fewKeys;
  size_t fewCount = 0;
  std::unique_ptr<KeyIndex> index;
  // Slot of a forwarded key -> slot of the moved key whose value it takes.
  std::unique_ptr<std::unordered_map<uint64_t, uint64_t>> forwards;
};

}  // namespace

class TapeBuilder {
 public:
  TapeBuilder(Document& doc, size_t bodyBytes, size_t maxDepth)
      : doc_(doc), slots_(doc.slots), maxDepth_(maxDepth) {
    // A value takes at most one slot for every byte and a half of its body (an empty list and its
    // comma take 3 bytes and 2 slots); reserving that much costs address space only, and spares
    // the run a copy as it grows.
    slots_.reserve(bodyBytes * 2 / 3 + 64);
  }

  error_code build(od::document& doc) {
    od::json_type type;
    if (auto err = doc.type().get(type)) return err;
    switch (type) {
      case od::json_type::array: {
        od::array a;
        if (auto err = doc.get_array().get(a)) return err;
        if (auto err = openList(a)) return err;
        break;
      }
      case od::json_type::object: {
        od::object o;
        if (auto err = doc.get_object().get(o)) return err;
        if (auto err = openRecord(o)) return err;
        break;
      }
      case od::json_type::null: {
        bool isNull = false;
        if (auto err = doc.is_null().get(isNull)) return atomError(doc, err);
        if (!isNull) return simdjson::N_ATOM_ERROR;
        nullDocument_ = true;
        return simdjson::UNINITIALIZED;
      }
      case od::json_type::number: {
        od::number n;
        if (auto err = doc.get_number().get(n)) return err;
        putNumber(n);
        break;
      }
      case od::json_type::string: {
        std::string_view s;
        if (auto err = doc.get_string().get(s)) return err;
        putText(Kind::Text, s);
        break;
      }
      case od::json_type::boolean: {
        bool b = false;
        if (auto err = doc.get_bool().get(b)) return atomError(doc, err);
        put(tape::box(b ? Kind::True : Kind::False, 0));
        break;
      }
    }
    if (auto err = walk()) return err;
    // Past the root's end the parser has no location left to give, unless something follows.
    if (!doc.current_location().error()) return simdjson::TRAILING_CONTENT;
    return simdjson::SUCCESS;
  }

  // Set when build() failed because the whole document is null, which has no value to give.
  bool nullDocument() const { return nullDocument_; }

 private:
  void put(uint64_t bits) { slots_.emplace_back().bits_ = bits; }
  uint64_t bitsAt(uint64_t slot) const { return slots_[slot].bits_; }
  void setKind(uint64_t slot, Kind kind) {
    slots_[slot].bits_ = tape::box(kind, tape::payloadOf(slots_[slot].bits_));
  }

  void putText(Kind kind, std::string_view text) {
    put(tape::box(kind, text.size()));
    const size_t at = slots_.size();
    slots_.resize(at + tape::byteSlots(text.size()));
    if (!text.empty()) std::memcpy(&slots_[at], text.data(), text.size());
  }

  void putNumber(od::number& n) {
    double d = 0;
    switch (n.get_number_type()) {
      case od::number_type::signed_integer:
        d = double(n.get_int64());
        break;
      case od::number_type::unsigned_integer:
        d = double(n.get_uint64());
        break;
      case od::number_type::floating_point_number:
        d = n.get_double();
        break;
    }
    put(tape::bitsOf(d));
  }

  std::string_view keyAt(uint64_t slot) const {
    return {reinterpret_cast<const char*>(&slots_[slot + 1]), tape::payloadOf(bitsAt(slot))};
  }

  error_code openList(od::array& a) {
    if (stack_.size() >= maxDepth_) return simdjson::DEPTH_ERROR;
    Frame& f = stack_.emplace_back();
    f.header = slots_.size();
    put(0);
    put(0);
    if (auto err = a.begin().get(f.item)) return err;
    if (auto err = a.end().get(f.itemsEnd)) return err;
    return simdjson::SUCCESS;
  }

  error_code openRecord(od::object& o) {
    if (stack_.size() >= maxDepth_) return simdjson::DEPTH_ERROR;
    Frame& f = stack_.emplace_back();
    f.header = slots_.size();
    f.isRecord = true;
    put(0);
    put(0);
    if (auto err = o.begin().get(f.field)) return err;
    if (auto err = o.end().get(f.fieldsEnd)) return err;
    return simdjson::SUCCESS;
  }

  void close(Frame& f) {
    const uint64_t extent = slots_.size() - f.header;
    if (f.forwards && !f.forwards->empty()) {
      auto mend = std::make_unique<tape::Mend>();
      mend->count = f.count;
      for (const auto& [from, to] : *f.forwards)
        mend->forwards.emplace_back(from - f.header, to - f.header);
      std::sort(mend->forwards.begin(), mend->forwards.end());
      slots_[f.header].bits_ = tape::box(Kind::MendedRecord, extent);
      slots_[f.header + 1].bits_ = uint64_t(reinterpret_cast<uintptr_t>(mend.get()));
      doc_.mends.push_back(std::move(mend));
      return;
    }
    slots_[f.header].bits_ = tape::box(f.isRecord ? Kind::Record : Kind::List, extent);
    slots_[f.header + 1].bits_ = f.count;
  }

  // The slot of the live member of the open record `f` whose key is `key`, or 0.
  uint64_t liveSlotOf(const Frame& f, std::string_view key) const {
    if (f.index) return f.index->find(key, [this](uint64_t slot) { return keyAt(slot); });
    for (size_t k = 0; k < f.fewCount; ++k)
      if (keyAt(f.fewKeys[k]) == key) return f.fewKeys[k];
    return 0;
  }

  void addLive(Frame& f, std::string_view key, uint64_t slot) {
    if (!f.index && f.fewCount < kIndexFrom) {
      f.fewKeys[f.fewCount++] = uint32_t(slot);
      return;
    }
    if (!f.index) {
      f.index = std::make_unique<KeyIndex>();
      for (size_t k = 0; k < f.fewCount; ++k) f.index->insert(keyAt(f.fewKeys[k]), f.fewKeys[k]);
    }
    f.index->insert(key, slot);
  }

  static void removeLive(Frame& f, std::string_view key, uint64_t slot) {
    if (f.index) return f.index->erase(key, slot);
    uint32_t* end = f.fewKeys.data() + f.fewCount;
    uint32_t* at = std::find(f.fewKeys.data(), end, uint32_t(slot));
    if (at == end) return;
    std::copy(at + 1, end, at);
    --f.fewCount;
  }

  // Writes a scalar, or opens the container, that `v` holds; `pushed` tells which.
  error_code putValue(od::value& v, od::json_type type, bool& pushed) {
    pushed = false;
    switch (type) {
      case od::json_type::array: {
        od::array a;
        if (auto err = v.get_array().get(a)) return err;
        pushed = true;
        return openList(a);
      }
      case od::json_type::object: {
        od::object o;
        if (auto err = v.get_object().get(o)) return err;
        pushed = true;
        return openRecord(o);
      }
      case od::json_type::number: {
        od::number n;
        if (auto err = v.get_number().get(n)) return err;
        putNumber(n);
        return simdjson::SUCCESS;
      }
      case od::json_type::string:
        return putTextValue(v);
      case od::json_type::boolean: {
        bool b = false;
        if (auto err = v.get_bool().get(b)) return atomError(v, err);
        put(tape::box(b ? Kind::True : Kind::False, 0));
        return simdjson::SUCCESS;
      }
      case od::json_type::null:
        put(tape::box(Kind::Null, 0));
        return simdjson::SUCCESS;
    }
    return simdjson::TAPE_ERROR;
  }

  // A text without an escape is copied from the body where it stands: the parser still takes the
  // value (checking that it is a text and stepping past it), but skips unescaping it into its own
  // buffer, which the copy would then read again.
  error_code putTextValue(od::value& v) {
    std::string_view token;
    simdjson::simdjson_result<std::string_view> peeked = v.raw_json_token();
    if (auto err = std::move(peeked).get(token)) return err;
    const std::optional<std::string_view> plain =
        token.empty() ? std::nullopt : plainText(token.data() + 1);
    if (!plain) {
      std::string_view s;
      if (auto err = v.get_string().get(s)) return err;
      putText(Kind::Text, s);
      return simdjson::SUCCESS;
    }
    od::raw_json_string raw;
    if (auto err = v.get_raw_json_string().get(raw)) return err;
    putText(Kind::Text, *plain);
    return simdjson::SUCCESS;
  }

  // A key or text without an escape is its bytes in the body: taken from there, it skips the
  // parser's own unescaped copy (its bytes need no other check: the parser has checked the
  // body's). `start` is the byte after the opening quote; the text ends at the first quote. The
  // body is read 8 bytes at a time: the parser's padding past its end lets any read that starts
  // inside a text run past its closing quote.
  static std::optional<std::string_view> plainText(const char* start) {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    constexpr uint64_t kQuotes = 0x22 * kOnes, kBackslashes = 0x5C * kOnes;
    // The high bit of each byte of `w` that is zero; the lowest one set is exact.
    const auto zeroBytes = [](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
    for (const char* at = start;; at += 8) {
      uint64_t w;
      std::memcpy(&w, at, sizeof w);
      const uint64_t found = zeroBytes(w ^ kQuotes) | zeroBytes(w ^ kBackslashes);
      if (!found) continue;
      const char* stop = at + std::countr_zero(found) / 8;
      if (*stop == '\\') return std::nullopt;
      return std::string_view(start, size_t(stop - start));
    }
  }

  // Whether `v` is JSON null, its atom checked.
  static error_code nullCheck(od::value& v, od::json_type& type, bool& isNull) {
    if (auto err = v.type().get(type)) return err;
    isNull = false;
    if (type != od::json_type::null) return simdjson::SUCCESS;
    if (auto err = v.is_null().get(isNull)) return atomError(v, err);
    return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
  }

  // The parser's tree names a bad "true", "false" or "null" by its first letter, where the walk
  // only learns that the value is not of the kind it asked for.
  template <class ValueOrDocument>
  static error_code atomError(ValueOrDocument& v, error_code err) {
    if (err != simdjson::INCORRECT_TYPE) return err;
    std::string_view token;
    simdjson::simdjson_result<std::string_view> raw = v.raw_json_token();
    if (std::move(raw).get(token) || token.empty()) return err;
    switch (token[0]) {
      case 't':
        return simdjson::T_ATOM_ERROR;
      case 'f':
        return simdjson::F_ATOM_ERROR;
      case 'n':
        return simdjson::N_ATOM_ERROR;
      default:
        return err;
    }
  }

  // One item of the open list on top of the stack.
  error_code addItem(od::value& v) {
    od::json_type type;
    bool isNull = false;
    if (auto err = nullCheck(v, type, isNull)) return err;
    Frame& f = stack_.back();
    ++f.count;
    if (isNull) {
      put(tape::box(Kind::Null, 0));
      step(f);
      return simdjson::SUCCESS;
    }
    return putChild(v, type);
  }

  // One member of the open record on top of the stack: a later duplicate of a key takes the place
  // of the earlier one, and a null value removes it, so a record holds each key at most once.
  error_code addMember(std::string_view key, od::value& v) {
    od::json_type type;
    bool isNull = false;
    if (auto err = nullCheck(v, type, isNull)) return err;
    Frame& f = stack_.back();
    const uint64_t live = liveSlotOf(f, key);
    if (isNull) {
      if (live) {
        setKind(live, Kind::DeadKey);
        removeLive(f, key, live);
        if (f.forwards) f.forwards->erase(live);
        --f.count;
      }
      step(f);
      return simdjson::SUCCESS;
    }
    const uint64_t keySlot = slots_.size();
    putText(live ? Kind::MovedKey : Kind::Key, key);
    if (live) {
      setKind(live, Kind::ForwardedKey);
      if (!f.forwards) f.forwards = std::make_unique<std::unordered_map<uint64_t, uint64_t>>();
      (*f.forwards)[live] = keySlot;
    } else {
      ++f.count;
      addLive(f, key, keySlot);
    }
    return putChild(v, type);
  }

  // Moves the frame's parser position past its current child.
  static void step(Frame& f) {
    f.stepPending = false;
    if (f.isRecord)
      ++f.field;
    else
      ++f.item;
  }

  // Writes `v` as the current child of the frame on top: past a scalar the frame steps at once; a
  // container is pushed, and the frame steps past it once it is closed (walk()).
  error_code putChild(od::value& v, od::json_type type) {
    stack_.back().stepPending = true;  // before a push can move the frame
    bool pushed = false;
    if (auto err = putValue(v, type, pushed)) return err;
    if (!pushed) step(stack_.back());
    return simdjson::SUCCESS;
  }

  // Reads every container opened so far to its end, with an explicit stack, so the depth of the
  // input never reaches the call stack.
  error_code walk() {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.stepPending) step(f);
      if (f.isRecord ? !(f.field != f.fieldsEnd) : !(f.item != f.itemsEnd)) {
        close(f);
        stack_.pop_back();
        continue;
      }
      if (f.isRecord) {
        od::field field;
        if (auto err = (*f.field).get(field)) return err;
        std::string_view key;
        if (const std::optional<std::string_view> plain = plainText(field.key().raw()))
          key = *plain;
        else if (auto err = field.unescaped_key().get(key))
          return err;
        od::value v = field.value();
        if (auto err = addMember(key, v)) return err;
      } else {
        od::value v;
        if (auto err = (*f.item).get(v)) return err;
        if (auto err = addItem(v)) return err;
      }
    }
    return simdjson::SUCCESS;
  }

  Document& doc_;
  std::vector<Value>& slots_;
  size_t maxDepth_;
  std::vector<Frame> stack_;
  bool nullDocument_ = false;
};

namespace {

// Up to this size a refused body is named in the words of simdjson's own tree, which checks in
// another order than the walk (a bad escape in a key before the colon after it, say) and which the
// listing's error line has always quoted; past it that second parse would cost its 12 bytes a byte
// again, and the walk's own words stand.
constexpr size_t kTreeWordsUpTo = size_t(4) << 20;

DecodeResult walkPadded(const char* data, size_t size, size_t capacity, size_t depth) {
  od::parser parser;
  // The walk refuses a container past `depth` only once the parser has entered it, one level
  // below the document's own, so the parser keeps room for two levels more.
  if (auto err = parser.allocate(std::max<size_t>(size, 1), depth + 2))
    return {nullptr, simdjson::error_message(err)};
  od::document doc;
  if (auto err = parser.iterate(data, size, capacity).get(doc))
    return {nullptr, simdjson::error_message(err)};
  auto document = std::make_shared<Document>();
  TapeBuilder builder(*document, size, depth);
  if (error_code err = builder.build(doc)) {
    if (builder.nullDocument()) return {nullptr, "the document is null"};
    // A document cut short, or followed by more, is an improper structure to the parser's tree:
    // the message stays the one the app has always logged.
    if (err == simdjson::INCOMPLETE_ARRAY_OR_OBJECT || err == simdjson::TRAILING_CONTENT)
      err = simdjson::TAPE_ERROR;
    return {nullptr, simdjson::error_message(err)};
  }
  const Value* root = document->slots.data();
  return {ValuePtr(std::move(document), root), {}};
}

DecodeResult decodePadded(const char* data, size_t size, size_t capacity, size_t maxDepth) {
  const size_t depth = std::min(maxDepth, size_t(1) << 20);
  DecodeResult walked = walkPadded(data, size, capacity, depth);
  if (walked.value || size > kTreeWordsUpTo) return walked;
  simdjson::dom::parser tree;
  simdjson::dom::element root;
  // The tree counts the document itself as a level: n nested containers need a depth of n + 1.
  if (tree.allocate(std::max<size_t>(size, simdjson::dom::MINIMAL_DOCUMENT_CAPACITY), depth + 1))
    return walked;
  if (auto err = tree.parse(data, size, false).get(root))
    walked.error = simdjson::error_message(err);
  return walked;
}

}  // namespace

std::string paddedCopy(std::string_view body) {
  std::string copy;
  copy.reserve(body.size() + simdjson::SIMDJSON_PADDING);
  copy.append(body);
  return copy;
}

DecodeResult decode(const std::string& body, size_t maxDepth) {
  if (body.capacity() - body.size() >= simdjson::SIMDJSON_PADDING)
    return decodePadded(body.data(), body.size(), body.capacity(), maxDepth);
  return decode(std::string_view(body), maxDepth);
}

DecodeResult decode(std::string_view body, size_t maxDepth) {
  const simdjson::padded_string padded(body);
  return decodePadded(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING,
                      maxDepth);
}

DecodeResult decode(const char* body, size_t maxDepth) {
  return decode(std::string_view(body), maxDepth);
}

}  // namespace drn::json
