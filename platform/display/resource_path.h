#pragma once
#include <string>

namespace drn {

// `dir`/`name`, or the variant with `suffix` ("@2x", "@4x") before the extension when that file
// exists, else the next lower variant that exists, else the plain name.
std::string chooseResourceVariant(const std::string& dir, const std::string& name,
                                  const std::string& suffix);

}  // namespace drn
