#pragma once
#include <string>

namespace drn {

// A file name that stays inside its directory: not empty, no separator or NUL, not "." or "..".
inline bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace drn
