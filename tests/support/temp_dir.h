#pragma once
#include <string>

namespace drn::test {

// A fresh directory under the build tree's test output, named after the running test and kept
// for inspection.
std::string makeTempDir(const std::string& prefix);

}  // namespace drn::test
