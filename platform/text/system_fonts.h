#pragma once
// Finds the desktop's sans-serif faces through fontconfig.
#include <string>

namespace drn {

// Full path of the best match for a fontconfig pattern such as "sans-serif:bold". Throws
// std::runtime_error naming the pattern when fontconfig has nothing for it.
std::string findSystemFont(const std::string& pattern);

}  // namespace drn
