#pragma once
// The numbers PNG and JPEG files store most significant byte first.
#include <cstdint>

namespace drn {

inline uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline int bigEndian16(const unsigned char* p) {
  return (p[0] << 8) | p[1];
}

}  // namespace drn
