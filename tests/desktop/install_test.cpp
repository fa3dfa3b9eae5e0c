// The app as a desktop program has it: `cmake --install` into a prefix of its own, checked by the
// desktop's own validators and run from there, and the Debian package CPack makes of the tree.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace drn {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  std::string output;  // standard output and error
};

// `command` through the shell, with paths of the test's own making only.
Ran run(const std::string& command) {
  Ran r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.output.append(chunk, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Settings that pass the start-up checks; nothing is fetched from them.
const char* kSettings =
    "env -i PATH=/usr/bin:/bin HOME=/nonexistent SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
    "DRENLOWE_SHOP_ORIGIN=https://127.0.0.1:9 "
    "DRENLOWE_SHOP_TOKEN=0000000000000000000000000000000000000000000000000000000000000000 "
    "DRENLOWE_PRIVACY_URL=https://127.0.0.1:9/p DRENLOWE_FAN_POLICY_URL=https://127.0.0.1:9/f "
    "DRENLOWE_AD_KEY=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa ";

// The settings, and the sanitizers' options of the test run, for a process started with nothing
// else in its environment.
std::string cleanEnvironment() {
  std::string env = kSettings;
  for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LP_NUM_THREADS"})
    if (const char* value = std::getenv(keep)) env += std::string(keep) + "=" + quoted(value) + " ";
  return env;
}

TEST(Install, GivesADesktopProgramThatRunsFromWhereItIs) {
  const fs::path prefix = fs::path(test::makeTempDir("install")) / "prefix";
  const Ran install =
      run("cmake --install " + quoted(DRN_BINARY_DIR) + " --prefix " + quoted(prefix.string()));
  ASSERT_EQ(install.code, 0) << install.output;

  for (const char* part :
       {"bin/drenlowe", "share/drenlowe/LuckiestGuy-Regular.ttf",
        "share/drenlowe/assets/images/vBucks.png",
        "share/applications/io.github.drenlowe.drenlowe.desktop",
        "share/icons/hicolor/48x48/apps/drenlowe.png",
        "share/icons/hicolor/64x64/apps/drenlowe.png",
        "share/icons/hicolor/128x128/apps/drenlowe.png",
        "share/metainfo/io.github.drenlowe.drenlowe.metainfo.xml",
        "lib/systemd/user/drenlowe-check.service", "lib/systemd/user/drenlowe-check.timer"})
    EXPECT_TRUE(fs::is_regular_file(prefix / part)) << part;
  EXPECT_FALSE(fs::exists(prefix / "libexec"));

  // The menu entry and the software centres' description: each passes its validator and says
  // what it must.
  struct Described {
    const char* file;
    const char* validator;
    bool silent;  // the validator says nothing of a file it accepts
    std::vector<std::string> says;
  };
  const Described described[] = {
      {"share/applications/io.github.drenlowe.drenlowe.desktop",
       "desktop-file-validate",
       true,
       {"\nExec=drenlowe\n", "\nIcon=drenlowe\n"}},
      {"share/metainfo/io.github.drenlowe.drenlowe.metainfo.xml",
       "appstreamcli validate --no-net --explain",
       false,
       {"<release version=\"1.0.5\"",
        "<launchable type=\"desktop-id\">io.github.drenlowe.drenlowe.desktop</launchable>"}},
  };
  for (const Described& d : described) {
    SCOPED_TRACE(d.file);
    const fs::path file = prefix / d.file;
    const Ran validated = run(std::string(d.validator) + " " + quoted(file.string()));
    EXPECT_EQ(validated.code, 0) << validated.output;
    if (d.silent) {
      EXPECT_EQ(validated.output, "");
    }
    const std::string text = slurp(file);
    for (const std::string& part : d.says) EXPECT_NE(text.find(part), std::string::npos) << text;
  }

  // The timer's service starts the binary where it was installed.
  EXPECT_NE(slurp(prefix / "lib/systemd/user/drenlowe-check.service")
                .find("ExecStart=" + (prefix / "bin/drenlowe").string() + " --check"),
            std::string::npos);

  // Run from the prefix, with nothing pointing at the build: its resources are the installed ones.
  const std::string binary = quoted((prefix / "bin/drenlowe").string());
  const Ran version = run(binary + " --version");
  EXPECT_EQ(version.code, 0) << version.output;
  EXPECT_EQ(version.output.rfind("Drenlowe 1.0.5", 0), 0u) << version.output;
  const fs::path data = prefix.parent_path() / "data";
  const fs::path shot = prefix.parent_path() / "consent.png";
  std::ofstream(prefix.parent_path() / "script.txt")
      << "until-drawn 20000\nshot " << shot.string() << "\nquit\n";
  const Ran started =
      run(cleanEnvironment() + binary + " --headless --data-dir " + quoted(data.string()) +
          " --script " + quoted((prefix.parent_path() / "script.txt").string()));
  EXPECT_EQ(started.code, 0) << started.output;
  EXPECT_TRUE(fs::is_regular_file(shot)) << started.output;
}

TEST(Package, HoldsTheInstalledTreeAndDependsOnWhatTheBinaryLinks) {
  const fs::path out = fs::path(test::makeTempDir("package"));
  const Ran cpack = run("cpack -G DEB --config " + quoted(DRN_BINARY_DIR "/CPackConfig.cmake") +
                        " -B " + quoted(out.string()));
  ASSERT_EQ(cpack.code, 0) << cpack.output;
  fs::path deb;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << cpack.output;
  const Ran arch = run("dpkg --print-architecture");
  EXPECT_EQ(deb.filename().string(),
            "drenlowe_1.0.5_" + arch.output.substr(0, arch.output.find('\n')) + ".deb");

  const Ran contents = run("dpkg-deb -c " + quoted(deb.string()));
  ASSERT_EQ(contents.code, 0) << contents.output;
  for (const char* part :
       {"./usr/bin/drenlowe", "./usr/share/applications/io.github.drenlowe.drenlowe.desktop",
        "./usr/share/drenlowe/LuckiestGuy-Regular.ttf",
        "./usr/share/icons/hicolor/64x64/apps/drenlowe.png",
        "./usr/share/metainfo/io.github.drenlowe.drenlowe.metainfo.xml",
        "./usr/lib/systemd/user/drenlowe-check.service"})
    EXPECT_NE(contents.output.find(part), std::string::npos) << part << "\n" << contents.output;

  // The service is made for where the package puts the binary, not where it was staged.
  const Ran service = run("dpkg-deb --fsys-tarfile " + quoted(deb.string()) +
                          " | tar -xO ./usr/lib/systemd/user/drenlowe-check.service");
  EXPECT_NE(service.output.find("\nExecStart=/usr/bin/drenlowe --check\n"), std::string::npos)
      << service.output;

  const Ran fields = run("dpkg-deb -f " + quoted(deb.string()) + " Package Version Depends");
  ASSERT_EQ(fields.code, 0) << fields.output;
  EXPECT_NE(fields.output.find("Package: drenlowe\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Version: 1.0.5\n"), std::string::npos) << fields.output;
  // Read from the binary's own links, not written by hand.
  for (const char* library : {"libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-ttf-2.0-0",
                              "libcurl4", "libsqlite3-0", "libc6"})
    EXPECT_NE(fields.output.find(library), std::string::npos) << library << "\n" << fields.output;
}

}  // namespace
}  // namespace drn
