/*
 * These tests write a file's new content under a sibling name and check that it reaches the target
 * only through putInPlace. The first follows create, write and putInPlace, comparing content along
 * the way and the mode at the end. The second lets the object go before that last call, then has
 * create meet a symlink already at the sibling's name.
 */
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace drn {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t currentUmask() {
  // Read without changing it: the kernel reports it for the process.
  std::ifstream status("/proc/self/status");
  // For a line "Umask:\t0022", substr(6) drops the label, stoul skips the tab, and base 8 turns
  // the digits into 022.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

TEST(AtomicFile, TheNewContentAppearsOnlyWhenPutInPlaceWithTheModeGiven) {
  const fs::path dir = test::makeTempDir("atomic");
  const fs::path target = dir / "a.txt", sibling = dir / ".a.txt.new";
  std::ofstream(target) << "old";
  AtomicFile file;
  ASSERT_TRUE(file.create(target, sibling, 0640)) << file.error();
  ASSERT_TRUE(file.write("new"));
  EXPECT_EQ(slurp(target), "old") << "nothing changes at the path while it is written";
  ASSERT_TRUE(file.putInPlace(AtomicFile::Durability::Flushed)) << file.error();
  EXPECT_EQ(slurp(target), "new");
  EXPECT_FALSE(fs::exists(sibling));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~currentUmask());
}

TEST(AtomicFile, ASiblingLeftUnplacedIsRemovedAndATakenNameOrLinkIsRefused) {
  const fs::path dir = test::makeTempDir("atomic");
  const fs::path target = dir / "b.txt", sibling = dir / ".b.txt.new";
  {
    // The object dies with this block, never put in place, so the checks after it see what its
    // destructor left.
    AtomicFile file;
    ASSERT_TRUE(file.create(target, sibling, 0600));
    ASSERT_TRUE(file.write("half"));
    ASSERT_TRUE(fs::exists(sibling));
  }
  EXPECT_FALSE(fs::exists(sibling));
  EXPECT_FALSE(fs::exists(target));

  std::ofstream(dir / "planted") << "someone else's";
  // The link leads to an existing file, so a create that followed it would show as changed content
  // there.
  fs::create_symlink(dir / "planted", sibling);
  AtomicFile refused;
  EXPECT_FALSE(refused.create(target, sibling, 0600));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(slurp(dir / "planted"), "someone else's");
  EXPECT_TRUE(fs::is_symlink(sibling)) << "what was there is not ours to remove";
}

}  // namespace
}  // namespace drn
