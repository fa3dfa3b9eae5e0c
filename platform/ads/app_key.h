#pragma once
#include <string>

namespace drn {

// The form of an application key at the ad network: 48 lowercase hexadecimal characters.
inline bool isValidAppKey(const std::string& key) {
  if (key.size() != 48) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace drn
