/*
 * Probes each suffixed path in order and stops at the first regular file; the plain path comes
 * back unprobed, so a result does not prove that a file exists.
 */
#include "platform/display/resource_path.h"

#include <filesystem>

namespace drn {

std::string chooseResourceVariant(const std::string& dir, const std::string& name,
                                  const std::vector<std::string>& variants) {
  const std::string plain = dir.empty() ? name : dir + "/" + name;
  const size_t slash = plain.find_last_of('/');
  size_t dot = plain.find_last_of('.');
  // A dot in a directory name starts no extension: "a.b/icon" takes its suffix at the end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = plain.size();
  std::error_code ec;
  for (const std::string& v : variants) {
    std::string candidate = plain.substr(0, dot) + v + plain.substr(dot);
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return plain;
}

}  // namespace drn
