/*
 * Makes a directory name from the prefix, the running test, the process id and a counter, and
 * hands back that directory newly created and empty.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>

namespace drn::test {

std::string makeTempDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // Null when no test is running; the name is then the prefix alone.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix;
  if (info) name += std::string("-") + info->test_suite_name() + "-" + info->name();
  // The slash in a parameterised test's name, as in "Sizes/0", would otherwise add a directory
  // level.
  for (auto& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  auto dir = std::filesystem::path(DRN_BINARY_DIR) / "test-output" /
             (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace drn::test
