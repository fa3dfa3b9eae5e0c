#include "platform/prefs/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "tests/support/fifo_feeder.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

class PrefsTest : public ::testing::Test {
 protected:
  std::string dir = test::makeTempDir("prefs");
  std::string store = dir + "/prefs.txt";

  void writeRaw(const std::string& bytes) { std::ofstream(store, std::ios::binary) << bytes; }
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
  {
    Prefs prefs(store);
    EXPECT_EQ(prefs.get("app", "myString"), std::nullopt);  // no store yet
    ASSERT_TRUE(prefs.set("app", "myString", "false"));
    ASSERT_TRUE(prefs.set("app", "other", "1"));
    ASSERT_TRUE(prefs.set("ui", "myString", "x"));
    ASSERT_TRUE(prefs.set("app", "myString", "true"));
  }
  Prefs again(store);
  EXPECT_EQ(again.get("app", "myString"), "true");
  EXPECT_EQ(again.get("app", "other"), "1");
  EXPECT_EQ(again.get("ui", "myString"), "x");
  EXPECT_EQ(again.get("ui", "other"), std::nullopt);
}

TEST_F(PrefsTest, SeparatorsAndEscapesRoundTrip) {
  const std::string tricky = "tab\there\nnew line \\ back\\tslash\\";
  ASSERT_TRUE(Prefs(store).set("cat\tegory", "key\nname", tricky));
  ASSERT_TRUE(Prefs(store).set("", "", ""));
  Prefs prefs(store);
  EXPECT_EQ(prefs.get("cat\tegory", "key\nname"), tricky);
  EXPECT_EQ(prefs.get("", ""), "");
  EXPECT_EQ(Prefs::parse(Prefs::serialize({{{"a\\", "b\t"}, "c\n"}})).at({"a\\", "b\t"}), "c\n");
}

TEST_F(PrefsTest, GarbledStoreReadsAsNoValue) {
  struct Case {
    std::string bytes;
    std::optional<std::string> value;
  };
  std::string binary;
  std::mt19937 rng(7);
  for (int i = 0; i < 4096; ++i) binary += char(rng());
  const Case cases[] = {
      {binary, std::nullopt},
      {std::string("\0\0\0", 3), std::nullopt},
      {"app\tmyString", std::nullopt},                      // two fields
      {"app\tmyString\ttrue\textra\n", std::nullopt},       // four fields
      {"app\tmyString\ttr\\que\n", std::nullopt},           // unknown escape
      {"app\tmyString\ttrue\\", std::nullopt},              // unfinished escape
      {"\xff\xfe garbage\napp\tmyString\ttrue\n", "true"},  // a whole line still counts
      {"app\tmyString\ttrue", "true"},                      // last line without its newline
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    writeRaw(c.bytes);
    EXPECT_EQ(Prefs(store).get("app", "myString"), c.value);
  }
  // Writing over a garbled store keeps only what it could read.
  writeRaw(binary);
  ASSERT_TRUE(Prefs(store).set("app", "myString", "false"));
  EXPECT_EQ(Prefs(store).get("app", "myString"), "false");
}

// Only a regular file of a store's size is read: whatever else stands at the path reads as no
// value, at once, and the next write replaces it with a store of its own.
TEST_F(PrefsTest, AnythingButASmallRegularFileReadsAsNoValue) {
  const std::string valid = "app\tmyString\ttrue\n";
  const std::string elsewhere = dir + "/elsewhere.txt";
  std::ofstream(elsewhere) << valid;
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }},
      {"a file far larger than a store",
       [&] {
         writeRaw(valid);
         std::filesystem::resize_file(store, 64 * 1024 * 1024);  // sparse: costs no disk
       }},
      {"a directory", [&] { std::filesystem::create_directory(store); }},
      {"a link to a store", [&] { std::filesystem::create_symlink(elsewhere, store); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(store);
    c.plant();
    test::FifoFeeder feeder(store, valid);
    EXPECT_EQ(Prefs(store).get("app", "myString"), std::nullopt);
    if (std::filesystem::is_directory(store)) continue;  // a directory cannot be replaced
    ASSERT_TRUE(Prefs(store).set("app", "myString", "false"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(store)));
    EXPECT_EQ(Prefs(store).get("app", "myString"), "false");
    EXPECT_FALSE(feeder.fed());
  }
  std::ifstream kept(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), valid);
}

TEST_F(PrefsTest, ParseNeverFailsOnArbitraryBytes) {
  std::mt19937 rng(12345);
  const char alphabet[] = {'\t', '\n', '\\', 't', 'n', 'a', '\0', '\xff'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 64, ' ');
    for (char& c : text) c = alphabet[rng() % sizeof alphabet];
    auto entries = Prefs::parse(text);
    // What parses serialises back to the same entries.
    EXPECT_EQ(Prefs::parse(Prefs::serialize(entries)), entries);
  }
}

TEST_F(PrefsTest, AFailedWriteReportsFalse) {
  writeRaw("not a directory");
  Prefs prefs(store + "/prefs.txt");
  EXPECT_FALSE(prefs.set("app", "myString", "true"));
  EXPECT_EQ(prefs.get("app", "myString"), std::nullopt);
}

// A writer killed at any moment leaves the old store or the new one, whole, never a torn one; a
// reader running beside the writer sees the same.
TEST_F(PrefsTest, AWriterKilledMidWriteLeavesACompleteValue) {
  const std::string a(64 * 1024, 'a'), b(64 * 1024, 'b');
  ASSERT_TRUE(Prefs(store).set("app", "myString", a));
  std::mt19937 rng(2024);
  auto whole = [&](const std::optional<std::string>& v) { return v && (*v == a || *v == b); };
  for (int round = 0; round < 50; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Prefs writer(store);
      for (int i = 0;; ++i) writer.set("app", "myString", i % 2 ? a : b);
    }
    auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 30000);
    bool torn = false;
    while (!torn && std::chrono::steady_clock::now() < killAt)
      torn = !whole(Prefs(store).get("app", "myString"));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(torn) << "a reader saw a torn store in round " << round;
    ASSERT_TRUE(whole(Prefs(store).get("app", "myString")))
        << "torn after the kill in round " << round;
  }
}

}  // namespace
}  // namespace drn
