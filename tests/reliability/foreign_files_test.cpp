// What the app finds in its data directory that it did not make: a link, a folder of the user's,
// another user's folder or a plain file where the temporary directory should be; links planted
// under the names it writes; directories it cannot use; a FIFO as the preference file. Nothing of
// them is changed, and the app goes on with what is its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "platform/net/http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene_manager.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/fifo_feeder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;
using test::fs::path;

int linesWith(TestApp& t, const std::string& text) {
  int n = 0;
  for (const auto& line : t.log().lines()) n += line.find(text) != std::string::npos;
  return n;
}

// Everything under `root` (itself included, links not followed): its mode, owner and bytes (short
// ones as they are, longer ones hashed, so that a difference reads well).
std::map<std::string, std::string> snapshot(const path& root) {
  std::map<std::string, std::string> seen;
  auto add = [&](const path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISREG(st.st_mode)) {
      const std::string bytes = test::slurp(p);
      what += " " + (bytes.size() <= 32 ? bytes : std::to_string(std::hash<std::string>{}(bytes)));
    }
    if (S_ISLNK(st.st_mode)) what += " -> " + test::fs::read_symlink(p).string();
    seen[p.string()] = what;
  };
  add(root);
  if (test::fs::is_directory(test::fs::symlink_status(root)))
    for (const auto& e : test::fs::recursive_directory_iterator(root)) add(e.path());
  return seen;
}

// The user's folder: their own file, and one under the name of the first tile picture, which is
// what makes the cache purge a directory.
void fillUsersFolder(const path& dir) {
  test::fs::create_directories(dir);
  test::spit(dir / "thesis.txt", "chapter one");
  test::spit(dir / ImageCache::tileFile(1), "my own picture");
  ::chmod(dir.c_str(), 0755);
}

struct ForeignTemporary {
  const char* name;
  std::function<path(const path& data)> plant;  // returns what must stay as it is
};

const ForeignTemporary kForeignTemporaries[] = {
    {"LinkToAFolderOfTheUsers",
     [](const path& data) {
       fillUsersFolder(data.parent_path() / "users-folder");
       test::fs::create_directory_symlink(data.parent_path() / "users-folder", data / "tmp");
       return data.parent_path() / "users-folder";
     }},
    // The data directory is the home directory, and its tmp folder is the user's.
    {"FolderOfTheUsers",
     [](const path& data) {
       fillUsersFolder(data / "tmp");
       return data / "tmp";
     }},
    {"AnotherUsersFolder",
     [](const path& data) {
       fillUsersFolder(data / "tmp");
       // Only root can give a folder away; elsewhere the case is the untagged one above.
       if (::geteuid() == 0) {
         EXPECT_EQ(::chown((data / "tmp").c_str(), 65534, 65534), 0);
       }
       return data / "tmp";
     }},
    {"PlainFile",
     [](const path& data) {
       test::spit(data / "tmp", "my notes");
       return data / "tmp";
     }},
    // A backup tool tags the folders it skips with the same signature line as the app's.
    {"FolderWithAnotherProgramsCacheTag",
     [](const path& data) {
       fillUsersFolder(data / "tmp");
       test::spit(data / "tmp" / "CACHEDIR.TAG",
                  "Signature: 8a477f597d28d172789f06886806bc55\n"
                  "# This file is a cache directory tag created by a backup tool.\n");
       return data / "tmp";
     }},
    // Untagged, and holding only a name the app uses, but not a picture: the user's own file.
    {"UntaggedFolderWithAPictureNameOfTheUsers",
     [](const path& data) {
       test::fs::create_directories(data / "tmp");
       test::spit(data / "tmp" / ImageCache::tileFile(1), "my own picture");
       return data / "tmp";
     }},
};

void PrintTo(const ForeignTemporary& c, std::ostream* os) {
  *os << c.name;
}

class ForeignTemporaryDirectory : public ::testing::TestWithParam<ForeignTemporary> {};

// It is reported once by name and left exactly as it was (mode, owner, files); the app makes a
// tagged sibling of its own, downloads into it and builds from it at the next launch.
TEST_P(ForeignTemporaryDirectory, IsLeftAloneAndASiblingOfTheAppsOwnIsUsed) {
  shop::SampleShop shop;
  const path data = path(test::makeTempDir("foreign")) / "data";
  test::fs::create_directories(data);
  const path kept = GetParam().plant(data);
  const auto before = snapshot(kept);
  const path sibling = data / "tmp-drenlowe";
  {
    TestApp t({.dataDir = data.string(), .sharedShop = &shop});
    EXPECT_EQ(t.tempDir(), sibling.string());
    EXPECT_EQ(linesWith(t, (data / "tmp").string() + " is left alone"), 1);
    t.toDashboard();
    ASSERT_TRUE(t.waitForTiles());
    EXPECT_FALSE(t.log().contains("thesis.txt removed"));
  }
  EXPECT_EQ(snapshot(kept), before);
  EXPECT_EQ(test::brokenCachedPictures(sibling, shop), std::vector<std::string>{});
  EXPECT_TRUE(test::fs::exists(sibling / ImageCache::tileFile(shop.itemCount())));
  struct stat st {};
  ASSERT_EQ(::lstat(sibling.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  TestApp again({.dataDir = data.string(), .sharedShop = &shop});
  again.toDashboard();
  EXPECT_TRUE(again.log().contains("Es igual, no descargar nada"));
}

INSTANTIATE_TEST_SUITE_P(ForeignFiles, ForeignTemporaryDirectory,
                         ::testing::ValuesIn(kForeignTemporaries),
                         [](const auto& info) { return std::string(info.param.name); });

// A temporary directory an earlier version made before it tagged its directories holds only the
// app's own files: it is adopted, tagged, and its pictures are reused.
TEST(ForeignFiles, AnEarlierVersionsUntaggedTemporaryDirectoryIsAdopted) {
  shop::SampleShop shop;
  const path data = path(test::makeTempDir("earlier-tmp")) / "data";
  {
    TestApp t({.dataDir = data.string(), .sharedShop = &shop});
    t.toDashboard();
    ASSERT_TRUE(t.waitForTiles());
  }
  const path tmp = data / "tmp";
  test::fs::remove(tmp / "CACHEDIR.TAG");
  test::spit(tmp / ".imagebackground2.png.part-7", "half a picture");
  TestApp t({.dataDir = data.string(), .sharedShop = &shop});
  EXPECT_EQ(t.tempDir(), tmp.string());
  EXPECT_EQ(linesWith(t, "is left alone"), 0);
  EXPECT_NE(test::slurp(tmp / "CACHEDIR.TAG").find("created by Drenlowe"), std::string::npos);
  t.toDashboard();
  EXPECT_TRUE(t.log().contains("Es igual, no descargar nada"));
  EXPECT_FALSE(test::fs::exists(data / "tmp-drenlowe"));
}

// A documents directory that holds the user's own files under the app's names, or is a link to
// a folder of the user's, is left exactly as it was through a launch and a consent answer; the
// app keeps its documents in a sibling of its own, and finds them there at the next launch.
TEST(ForeignFiles, ADocumentsDirectoryOfTheUsersIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<path(const path& data)> plant;  // returns what must stay as it is
  };
  const Case cases[] = {
      {"the user's own preferences and list of links",
       [](const path& data) {
         test::fs::create_directories(data / "documents");
         test::spit(data / "documents" / "preferences.txt", "theme = dark\nsound = off\n");
         test::spit(data / "documents" / "urlToCompare.txt",
                    "links to compare\nhttps://example.org/a\nhttps://example.org/b\n");
         return data / "documents";
       }},
      {"a link to a folder of the user's",
       [](const path& data) {
         test::fs::create_directories(data.parent_path() / "users-folder");
         test::spit(data.parent_path() / "users-folder" / "preferences.txt", "theme = dark\n");
         test::fs::create_directory_symlink(data.parent_path() / "users-folder",
                                            data / "documents");
         return data.parent_path() / "users-folder";
       }},
  };
  shop::SampleShop shop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const path data = path(test::makeTempDir("foreign-documents")) / "data";
    test::fs::create_directories(data);
    const path kept = c.plant(data);
    const auto before = snapshot(kept);
    const path sibling = data / "documents-drenlowe";
    {
      TestApp t({.storedConsent = std::nullopt, .dataDir = data.string(), .sharedShop = &shop});
      EXPECT_EQ(t.documentsDir(), sibling.string());
      EXPECT_EQ(linesWith(t, (data / "documents").string() + " is left alone"), 1);
      t.start();
      t.advance(20);
      ASSERT_EQ(t.p().scenes.currentName(), "gdpr");
      auto b = t.find("decline")->contentBounds();
      t.tap(b.x + b.w / 2, b.y + b.h / 2);
      t.advance(20);
    }
    {
      TestApp t({.storedConsent = std::nullopt, .dataDir = data.string(), .sharedShop = &shop});
      t.toDashboard();
      EXPECT_EQ(t.p().prefs.get("app", "myString"), "false");
      ASSERT_NE(t.state().cata, nullptr);
      EXPECT_EQ(linesWith(t, (data / "documents").string() + " is left alone"), 1);
    }
    EXPECT_EQ(snapshot(kept), before);
    EXPECT_EQ(test::slurp(sibling / "urlToCompare.txt"),
              shop.origin() + "/images/1/background.png");
  }
}

// A documents directory an earlier version made before it tagged its directories is adopted
// when all it holds is the app's own: its stored choice is read, and it gets the tag.
TEST(ForeignFiles, AnEarlierVersionsUntaggedDocumentsDirectoryIsAdopted) {
  const path data = path(test::makeTempDir("earlier-documents")) / "data";
  const path documents = data / "documents";
  test::fs::create_directories(documents);
  Prefs((documents / "preferences.txt").string()).set("app", "myString", "false");
  test::spit(documents / "urlToCompare.txt", "https://example.org/images/1/background.png");
  test::spit(documents / "drenlowe.conf", "ad_key = x\n");
  test::spit(documents / ".lock", "");
  for (const char* name : {"history.sqlite3", "history.sqlite3-wal", "history.sqlite3-shm",
                           "history.sqlite3-journal", "history.sqlite3.corrupt-20251223T120000Z"})
    test::spit(documents / name, "SQLite format 3");
  TestApp t({.storedConsent = std::nullopt, .dataDir = data.string(), .startShop = false});
  EXPECT_EQ(t.documentsDir(), documents.string());
  EXPECT_EQ(linesWith(t, "is left alone"), 0);
  EXPECT_EQ(t.p().prefs.get("app", "myString"), "false");
  EXPECT_TRUE(test::fs::exists(documents / ".drenlowe-documents"));
}

// Links planted under the marker's name, to a file of the user's and to a name that does not
// exist yet: the seed copy and the marker write replace the link and never write through it.
TEST(ForeignFiles, ALinkPlantedAsTheMarkerIsReplacedNotWrittenThrough) {
  shop::SampleShop shop;
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a link to nowhere yet" : "a link to a file of the user's");
    const path data = path(test::makeTempDir("marker-link")) / "data";
    const path target = data.parent_path() / "precious.txt";
    if (!dangling) test::spit(target, "my precious words");
    { TestApp seed({.dataDir = data.string(), .startShop = false}); }
    test::fs::create_symlink(target, data / "documents" / "urlToCompare.txt");
    {
      TestApp t({.dataDir = data.string(), .sharedShop = &shop});
      t.toDashboard();
      ASSERT_TRUE(t.waitForTiles());
    }
    const path marker = data / "documents" / "urlToCompare.txt";
    EXPECT_FALSE(test::fs::is_symlink(marker));
    EXPECT_EQ(test::slurp(marker), shop.origin() + "/images/1/background.png");
    if (dangling) {
      EXPECT_FALSE(test::fs::exists(target));
    } else {
      EXPECT_EQ(test::slurp(target), "my precious words");
    }
  }
}

// Directories the app cannot make or write into are reported once, by name, and no picture is
// asked for into them: no storm of failed downloads, each retried at once.
TEST(ForeignFiles, AnUnusableTemporaryDirectoryIsReportedOnceAndNoPictureIsAskedFor) {
  struct Case {
    const char* what;
    std::function<void(const path& data)> plant;
    std::function<std::string(const path& data)> report;  // what the one report line says
  };
  std::vector<Case> cases = {
      {"the temporary directory and its sibling are plain files",
       [](const path& data) {
         test::spit(data / "tmp", "a file");
         test::spit(data / "tmp-drenlowe", "another file");
       },
       [](const path& data) { return (data / "tmp-drenlowe").string() + " is left alone"; }},
  };
  if (::geteuid() != 0)  // root writes into read-only directories all the same
    cases.push_back({"a read-only data directory",
                     [](const path& data) {
                       Prefs(data / "documents" / "preferences.txt").set("app", "myString", "true");
                       ::chmod((data / "documents").c_str(), 0555);
                       ::chmod(data.c_str(), 0555);
                     },
                     [](const path& data) {
                       return "cannot make the temporary directory " + (data / "tmp").string();
                     }});
  shop::SampleShop shop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const path data = path(test::makeTempDir("unusable")) / "data";
    test::fs::create_directories(data / "documents");
    c.plant(data);
    {
      TestApp t({.dataDir = data.string(), .sharedShop = &shop});
      t.toDashboard();
      ASSERT_NE(t.state().cata, nullptr);
      // Long enough for thousands of failed requests had they been made.
      EXPECT_FALSE(t.waitFor([&] { return t.p().http.requestCount() > 1; }, 1000));
      EXPECT_EQ(t.p().http.requestCount(), 1u);  // the listing
      EXPECT_EQ(linesWith(t, c.report(data)), 1);
      EXPECT_EQ(linesWith(t, "Network error - download failed"), 0);
    }
    ::chmod(data.c_str(), 0755);
    ::chmod((data / "documents").c_str(), 0755);
  }
}

// A FIFO as the preference file: start-up reads no stored choice and shows the consent screen at
// once, instead of waiting for a writer before the first frame.
TEST(ForeignFiles, AFifoAsThePreferenceFileReadsAsNoChoice) {
  const path data = path(test::makeTempDir("prefs-fifo")) / "data";
  { TestApp seed({.storedConsent = std::nullopt, .dataDir = data.string(), .startShop = false}); }
  const path store = data / "documents" / "preferences.txt";
  ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
  TestApp t({.storedConsent = std::nullopt, .dataDir = data.string(), .startShop = false});
  test::FifoFeeder feeder(store.string(), "app\tmyString\ttrue\n");
  t.start();
  EXPECT_EQ(t.p().scenes.currentName(), "gdpr");
  EXPECT_FALSE(feeder.fed());
}

}  // namespace
}  // namespace drn
