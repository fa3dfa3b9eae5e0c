/*
 * Runs copyFile and doesFileExist on real files in the documents and temporary directories of a
 * TestApp. The copies form a sequence on one destination, which is first kept and then
 * overwritten, and its bytes are read back after each step, so the order of the calls matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/display/display.h"
#include "platform/native/native.h"
#include "shop/file_utils.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileUtils, CopyFileResultsAndDoesFileExist) {
  test::TestApp t({.startShop = false});
  Files& files = t.p().files;
  Native& native = t.p().native;
  const std::string docs = files.dir(BaseDir::Documents);
  const std::string tmp = files.dir(BaseDir::Temporary);
  std::ofstream(docs + "/src.txt") << "source bytes";
  std::ofstream(tmp + "/dst.txt") << "kept";

  using Kind = CopyResult::Kind;
  EXPECT_TRUE(copyFile(files, native, "missing.txt", BaseDir::Documents, "x.txt",
                       BaseDir::Temporary, true) == Kind::NoValue);
  EXPECT_TRUE(copyFile(files, native, "src.txt", BaseDir::Documents, "dst.txt",
                       BaseDir::Temporary, false) == Kind::Kept);
  EXPECT_EQ(slurp(tmp + "/dst.txt"), "kept");
  EXPECT_TRUE(copyFile(files, native, "src.txt", BaseDir::Documents, "dst.txt",
                       BaseDir::Temporary, true) == Kind::Copied);
  EXPECT_EQ(slurp(tmp + "/dst.txt"), "source bytes");

  // A destination that cannot be opened for writing.
  std::filesystem::create_directory(tmp + "/adir");
  // Opening a directory for writing fails for root too, so this case needs no permission bits.
  EXPECT_TRUE(copyFile(files, native, "src.txt", BaseDir::Documents, "adir",
                       BaseDir::Temporary, true) == Kind::Failed);
  EXPECT_TRUE(t.log().contains("File error: "));

  EXPECT_TRUE(doesFileExist(files, "src.txt", BaseDir::Documents));
  EXPECT_FALSE(doesFileExist(files, "nope.txt", BaseDir::Documents));
  EXPECT_FALSE(doesFileExist(files, "../src.txt", BaseDir::Documents));
  if (geteuid() != 0) {  // root opens anything
    // Mode 0 leaves the name in place but the file unreadable, so doesFileExist must answer by
    // whether the file opens. This comes last because the copies above read src.txt.
    chmod((docs + "/src.txt").c_str(), 0);
    EXPECT_FALSE(doesFileExist(files, "src.txt", BaseDir::Documents));
  }
}

}  // namespace
}  // namespace drn
