#pragma once
// How a decoded document lays its values out in its run of 8-byte slots (only the JSON tree's own
// code reads this).
//
// A slot holding a number is the number's own bits: a JSON number is always finite, so every NaN
// pattern is free, and the other kinds are NaN patterns with the top 13 bits set, a kind in the
// next 4 and a payload in the low 47.
//
// | kind            | payload                   | slots that follow                          |
// |-----------------|---------------------------|--------------------------------------------|
// | number          | (the double itself)       | none                                       |
// | null (an item)  | 0                         | none                                       |
// | false / true    | 0                         | none                                       |
// | text            | its length in bytes       | the bytes, 8 to a slot                     |
// | record / list   | slots from it to its end  | a count slot, then the children            |
// | key             | its length in bytes       | the bytes, then the member's value         |
//
// A list's count slot holds its number of items. A record's children are key and value in turn,
// and a later duplicate of a key or a null removing it is kept without moving anything:
// - a key removed by a null member becomes `DeadKey`;
// - a member whose key comes again is written at the end as a `MovedKey` (skipped where it
//   stands), and the first one becomes `ForwardedKey`: it stands where it stood, with the value
//   of the last `MovedKey` it was given.
// A record with forwarded keys is a `MendedRecord`: its count slot points at its `Mend`, which
// holds the live count and, in document order, where each forwarded key takes its value from.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace drn::json::tape {

enum class Kind : uint8_t {
  Number = 0,
  Null = 1,
  False,
  True,
  Text,
  Record,
  MendedRecord,
  List,
  Key,
  DeadKey,
  MovedKey,
  ForwardedKey,
};

inline constexpr uint64_t kBoxed = uint64_t(0x1FFF) << 51;
inline constexpr int kKindShift = 47;
inline constexpr uint64_t kPayloadMask = (uint64_t(1) << kKindShift) - 1;

constexpr uint64_t box(Kind kind, uint64_t payload) {
  return kBoxed | (uint64_t(kind) << kKindShift) | payload;
}
constexpr Kind kindOf(uint64_t bits) {
  return (bits & kBoxed) == kBoxed ? Kind((bits >> kKindShift) & 0xF) : Kind::Number;
}
constexpr uint64_t payloadOf(uint64_t bits) {
  return bits & kPayloadMask;
}
// Slots that the bytes of a text of `length` bytes take.
constexpr uint64_t byteSlots(uint64_t length) {
  return (length + 7) / 8;
}

struct Mend {
  uint64_t count = 0;  // live members
  // (slot of a forwarded key, slot of the key whose value it takes), both counted from the
  // record's header, in document order.
  std::vector<std::pair<uint64_t, uint64_t>> forwards;
};

inline uint64_t bitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
inline double doubleOf(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace drn::json::tape
