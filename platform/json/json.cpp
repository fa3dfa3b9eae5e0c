/*
 * Reads values straight out of the decoded slot run without building objects: a pointer to a slot
 * is the value, and its kind and payload are unpacked from the bits at each call. Record and List
 * are thin handles on a header slot, and their iterators advance by the extent of what they stand
 * on. Record::find scans a plain record itself and leaves a mended one to the iterator, which
 * resolves forwarded keys. Views and pointers handed out refer into the run.
 */
#include "platform/json/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/json/tape.h"

namespace drn::json {
namespace {

using tape::Kind;

uint64_t rawAt(const Value* v) {
  uint64_t bits;
  std::memcpy(&bits, v, sizeof bits);
  return bits;
}
Kind kindAt(const Value* v) {
  return tape::kindOf(rawAt(v));
}
uint64_t payloadAt(const Value* v) {
  return tape::payloadOf(rawAt(v));
}

// The bytes after a text or key slot.
std::string_view bytesAfter(const Value* slot) {
  return {reinterpret_cast<const char*>(slot + 1), payloadAt(slot)};
}

// The slots a value takes, its children and bytes included.
uint64_t extentOf(const Value* v) {
  // Containers store their own extent, so a whole subtree is skipped in one step. A text of 9
  // bytes takes 1 + (9 + 7) / 8 = 3 slots. Pass a value slot only: a key would fall to the default
  // and count as 1, leaving the walk inside its bytes.
  switch (kindAt(v)) {
    case Kind::Text:
      return 1 + tape::byteSlots(payloadAt(v));
    case Kind::Record:
    case Kind::MendedRecord:
    case Kind::List:
      return payloadAt(v);
    default:
      return 1;
  }
}

// The value of the member whose key slot is `key`.
const Value* valueAfterKey(const Value* key) {
  return key + 1 + tape::byteSlots(payloadAt(key));
}

const tape::Mend* mendOf(const Value* header) {
  // Only a mended record keeps an address in its count slot; in other containers that slot is a
  // plain count and must not be read as a pointer.
  if (kindAt(header) != Kind::MendedRecord) return nullptr;
  return reinterpret_cast<const tape::Mend*>(static_cast<uintptr_t>(rawAt(header + 1)));
}

}  // namespace

bool Value::isRecord() const {
  const Kind k = tape::kindOf(bits_);
  return k == Kind::Record || k == Kind::MendedRecord;
}
bool Value::isList() const {
  return tape::kindOf(bits_) == Kind::List;
}
bool Value::isText() const {
  return tape::kindOf(bits_) == Kind::Text;
}
bool Value::isNumber() const {
  return tape::kindOf(bits_) == Kind::Number;
}
bool Value::isBool() const {
  const Kind k = tape::kindOf(bits_);
  return k == Kind::False || k == Kind::True;
}

std::optional<double> Value::number() const {
  if (!isNumber()) return std::nullopt;
  return tape::doubleOf(bits_);
}
std::optional<bool> Value::boolean() const {
  if (!isBool()) return std::nullopt;
  return tape::kindOf(bits_) == Kind::True;
}
std::optional<std::string_view> Value::text() const {
  if (!isText()) return std::nullopt;
  return bytesAfter(this);
}
std::optional<Record> Value::record() const {
  if (!isRecord()) return std::nullopt;
  return Record(this);
}
std::optional<List> Value::list() const {
  if (!isList()) return std::nullopt;
  return List(this);
}

const Value* Value::path(std::initializer_list<const char*> keys) const {
  // An empty path gives this value itself, whatever its kind.
  const Value* at = this;
  for (const char* key : keys) {
    const std::optional<Record> r = at->record();
    if (!r) return nullptr;
    at = r->find(key);
    if (!at) return nullptr;
  }
  return at;
}

std::string Value::identity() const {
  if (!isRecord() && !isList()) return {};
  // The text is at most "0x" and 16 hex digits. An address identifies a container only while its
  // document lives, as memory can be used again afterwards.
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  return buf;
}

Record::iterator::iterator(const Record* record, const Value* at) : record_(record), at_(at) {
  settle();
}

// A skipped key still has its value behind it, so both are stepped over together. The end is
// tested by equality, which holds because extents land exactly on it; an empty record starts there
// and stops at once.
void Record::iterator::settle() {
  const Value* end = record_->header_ + extentOf(record_->header_);
  while (at_ != end) {
    const Kind k = kindAt(at_);
    if (k != Kind::DeadKey && k != Kind::MovedKey) return;
    const Value* value = valueAfterKey(at_);
    at_ = value + extentOf(value);
  }
}

Member Record::iterator::operator*() const {
  if (kindAt(at_) != Kind::ForwardedKey) return {bytesAfter(at_), valueAfterKey(at_)};
  const tape::Mend* mend = mendOf(record_->header_);
  // The forwards are in document order, so the count of forwarded keys already passed is the index
  // of this one. Its offset is relative to the header and names the later key, whose value is
  // given under the first key's position.
  const Value* moved = record_->header_ + mend->forwards[mended_].second;
  return {bytesAfter(at_), valueAfterKey(moved)};
}

Record::iterator& Record::iterator::operator++() {
  // Counted before at_ moves, while the kind of the key being left can still be read. The step
  // below goes over the value stored here, not the one it was forwarded to.
  if (kindAt(at_) == Kind::ForwardedKey) ++mended_;
  const Value* value = valueAfterKey(at_);
  at_ = value + extentOf(value);
  settle();
  return *this;
}

Record::iterator Record::begin() const {
  return iterator(this, header_ + 2);
}
// This iterator has no record and serves only for comparison, which looks at at_ alone; it must
// not be dereferenced or advanced.
Record::iterator Record::end() const {
  iterator done;
  done.at_ = header_ + extentOf(header_);
  return done;
}

size_t Record::size() const {
  if (const tape::Mend* mend = mendOf(header_)) return mend->count;
  return rawAt(header_ + 1);
}

const Value* Record::find(std::string_view key) const {
  // The iterator is needed here because a plain scan would find the first, replaced value of a
  // forwarded key.
  if (kindAt(header_) == Kind::MendedRecord) {
    for (const Member& m : *this)
      if (m.key == key) return m.value;
    return nullptr;
  }
  // Without a mend every live member is a plain key, and a key's length is in its slot: most keys
  // are told apart without reading their bytes.
  const Value* end = header_ + payloadAt(header_);
  // A key of 3 bytes has its value 2 slots on: one for the key slot, one for the bytes. The kind
  // test keeps a dead key with the same name from matching.
  for (const Value* at = header_ + 2; at != end;) {
    const uint64_t bits = rawAt(at);
    const uint64_t length = tape::payloadOf(bits);
    const Value* value = at + 1 + tape::byteSlots(length);
    if (length == key.size() && tape::kindOf(bits) == Kind::Key &&
        std::memcmp(at + 1, key.data(), length) == 0)
      return value;
    at = value + extentOf(value);
  }
  return nullptr;
}

const Value* List::iterator::operator*() const {
  // A null item still takes a slot and counts in size(), so positions after it do not shift.
  return kindAt(at_) == Kind::Null ? nullptr : at_;
}

List::iterator& List::iterator::operator++() {
  at_ += extentOf(at_);
  return *this;
}

List::iterator List::begin() const {
  // A list without a header gives null for both ends, so a loop over it does not run.
  return iterator(header_ ? header_ + 2 : nullptr);
}
List::iterator List::end() const {
  return iterator(header_ ? header_ + extentOf(header_) : nullptr);
}

size_t List::size() const {
  return header_ ? rawAt(header_ + 1) : 0;
}

const Value* List::at(size_t oneBased) const {
  if (oneBased == 0 || oneBased > size()) return nullptr;
  auto it = begin();
  // Item 3 takes two steps from the first.
  for (size_t k = 1; k < oneBased; ++k) ++it;
  return *it;
}

std::string numberText(double d) {
  // Whole numbers below 10^14 come out of %.14g as plain integers; prices are such numbers, and
  // this spares them the formatted print. Negative zero keeps its sign through the print.
  if (std::fabs(d) < 1e14 && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
    // At most 14 digits and a sign go in here. NaN and infinities fail the magnitude test above
    // and take the formatted print.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(d)).ptr;
    return std::string(digits, end);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", d);
  return buf;
}

}  // namespace drn::json
