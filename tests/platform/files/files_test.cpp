/*
 * These tests run Files against real directories under a temporary root and check path making,
 * whole-file reads and writes, listing and removal. The fixture builds a new Files for each test,
 * and paths mostly come from pathFor, which yields one only for a plain name. Failures are
 * compared with the system's own strerror text, so the original error has to come through
 * unchanged. Links are used to tell an operation on the link from one on its target.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace drn {
namespace {

const AppIdentity kApp{"Test App", "testapp", "TESTAPP_"};

class FilesTest : public ::testing::Test {
 protected:
  // root must stay declared before files: members are initialized in declaration order, and files
  // builds its paths from root.
  std::string root = test::makeTempDir("files");
  Files files{root + "/res", root + "/data/documents", root + "/cache/tmp", kApp};

  // The result is dereferenced unchecked, so pass plain names only.
  std::string temp(const std::string& name) { return *files.pathFor(name, BaseDir::Temporary); }
  static DirEntry::Type typeOf(const std::vector<DirEntry>& entries, const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const DirEntry& e) { return e.name == name; });
    EXPECT_NE(it, entries.end()) << name;
    // A missing name has already been recorded as a failure; returning Other avoids dereferencing
    // end().
    return it == entries.end() ? DirEntry::Type::Other : it->type;
  }
};

TEST_F(FilesTest, MakesDocumentsAndAPrivateTemporaryDirectory) {
  struct stat st {};
  ASSERT_EQ(::stat(files.dir(BaseDir::Documents).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(::stat(files.dir(BaseDir::Temporary).c_str(), &st), 0);
  // The mask drops the file type bits, leaving just the permissions: full access for the owner and
  // none for others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FilesTest, OnlyPlainNamesMakePaths) {
  for (const char* bad : {"", ".", "..", "a/b", "/etc", "../x", "x/", "/"}) {
    EXPECT_FALSE(isPlainName(bad)) << bad;
    EXPECT_FALSE(files.pathFor(bad, BaseDir::Documents)) << bad;
  }
  // The explicit length keeps the embedded NUL. Built from the bare literal, the string would be
  // "a", which is a plain name.
  EXPECT_FALSE(isPlainName(std::string("a\0b", 3)));
  for (const char* good : {"imagebackground1.png", "urlToCompare.txt", "...", "a..b", ".hidden"})
    EXPECT_TRUE(isPlainName(good)) << good;
  EXPECT_EQ(*files.pathFor("x.png", BaseDir::Temporary), root + "/cache/tmp/x.png");
}

TEST_F(FilesTest, WritesAndReadsWholeFiles) {
  // Eight bytes with a NUL in the fourth place: code that treated the data as a C string would
  // keep only "bin".
  std::string data("bin\0ary\n", 8);
  ASSERT_TRUE(files.writeAll(temp("f"), data));
  // An appending write would leave 16 bytes here and fail the comparison with the 8 in data.
  ASSERT_TRUE(files.writeAll(temp("f"), data));  // rewriting empties first
  auto read = files.readAll(temp("f"));
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(*read, data);

  auto missing = files.readAll(temp("missing"));
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.message(), std::strerror(ENOENT));
  auto unwritable = files.writeAll(root + "/no/such/dir/f", "x");
  EXPECT_FALSE(unwritable);
  EXPECT_EQ(unwritable.message(), std::strerror(ENOENT));
}

TEST_F(FilesTest, ListReportsTypesWithoutFollowingLinks) {
  ASSERT_TRUE(files.writeAll(temp("target.png"), "pixels"));
  ASSERT_EQ(::mkdir(temp("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(temp("target.png").c_str(), temp("link.png").c_str()), 0);
  ASSERT_EQ(::symlink(temp("sub").c_str(), temp("dirlink").c_str()), 0);
  auto listed = files.list(BaseDir::Temporary);
  ASSERT_TRUE(listed) << listed.message();
  // The seven are the four entries made above, "." and "..", and CACHEDIR.TAG, which the test does
  // not write itself.
  EXPECT_EQ(listed->size(), 7u);
  EXPECT_EQ(typeOf(*listed, "CACHEDIR.TAG"), DirEntry::Type::File);
  EXPECT_EQ(typeOf(*listed, "."), DirEntry::Type::Directory);
  EXPECT_EQ(typeOf(*listed, ".."), DirEntry::Type::Directory);
  EXPECT_EQ(typeOf(*listed, "target.png"), DirEntry::Type::File);
  EXPECT_EQ(typeOf(*listed, "sub"), DirEntry::Type::Directory);
  EXPECT_EQ(typeOf(*listed, "link.png"), DirEntry::Type::Link);
  EXPECT_EQ(typeOf(*listed, "dirlink"), DirEntry::Type::Link);

  // Nothing creates root/none, so listing the resources there must report the missing directory
  // instead of an empty list.
  auto none = Files(root + "/none", root + "/d", root + "/t", kApp).list(BaseDir::Resources);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.message(), std::strerror(ENOENT));
}

TEST_F(FilesTest, RemoveDeletesTheLinkNotItsTargetAndRefusesDirectories) {
  ASSERT_TRUE(files.writeAll(temp("target.png"), "pixels"));
  ASSERT_EQ(::symlink(temp("target.png").c_str(), temp("link.png").c_str()), 0);
  ASSERT_EQ(::mkdir(temp("sub").c_str(), 0700), 0);

  ASSERT_TRUE(files.remove(temp("link.png")));
  struct stat st {};
  // lstat looks at the link itself, so a link left behind would be found even if its target had
  // been deleted instead.
  EXPECT_NE(::lstat(temp("link.png").c_str(), &st), 0);
  EXPECT_EQ(*files.readAll(temp("target.png")), "pixels");

  auto dir = files.remove(temp("sub"));
  EXPECT_FALSE(dir);
  EXPECT_EQ(dir.message(), std::strerror(EISDIR));
  // The refusal must also leave the directory standing.
  EXPECT_EQ(::stat(temp("sub").c_str(), &st), 0);

  auto missing = files.remove(temp("missing"));
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.message(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace drn
