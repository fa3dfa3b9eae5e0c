#pragma once
#include <string>
#include <vector>

namespace drn {

// `dir`/`name`, or the first of `variants` (suffixes such as "@4x", "@2x", the best first) whose
// file exists with the suffix before the extension, else the plain name.
std::string chooseResourceVariant(const std::string& dir, const std::string& name,
                                  const std::vector<std::string>& variants);

}  // namespace drn
