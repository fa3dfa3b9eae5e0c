/*
 * Checks how settings are merged from a file and the environment, and that a bad one is refused
 * with a message naming it. The tests start from one complete, valid environment and change a
 * single thing in it, so a refusal can be laid to that change. Most call loadSettings directly
 * with a lookup function in place of the process environment; one starts the real binary and reads
 * its standard error and exit code. Temporary directories hold the configuration and certificate
 * files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "context/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

const std::string kToken(64, 'a');
const std::string kKey(48, 'b');

struct Env {
  std::map<std::string, std::string> vars;
  // Answers like getenv: null for a name that isn't in the map. The function holds a pointer to
  // this Env and returns pointers into its strings, so the Env must outlive it and stay unchanged
  // while a result is in use.
  std::function<const char*(const char*)> get() {
    return [this](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
  }
};

Env goodEnv() {
  return {{{"DRENLOWE_SHOP_ORIGIN", "https://127.0.0.1:8443"},
           {"DRENLOWE_SHOP_TOKEN", kToken},
           {"DRENLOWE_PRIVACY_URL", "https://example.test/p/politica-de-privacidad.html"},
           {"DRENLOWE_FAN_POLICY_URL", "https://example.test/site/en-US/fan-art-policy"},
           {"DRENLOWE_AD_KEY", kKey}}};
}

TEST(Settings, EnvironmentOverridesTheFile) {
  auto dir = std::filesystem::temp_directory_path() / "drn-settings-test";
  std::filesystem::create_directories(dir);
  auto conf = (dir / "drenlowe.conf").string();
  std::ofstream(conf) << "# comment\nshop_origin = https://file.test\nad_key = "
                      << std::string(48, 'c') << "\n";
  Env env = goodEnv();
  // With the variable gone, the file's ad_key has to come through, while shop_origin, set in both
  // places, has to come from the environment.
  env.vars.erase("DRENLOWE_AD_KEY");
  auto r = loadSettings(conf, env.get());
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(r->shopOrigin, "https://127.0.0.1:8443");
  EXPECT_EQ(r->adKey, std::string(48, 'c'));
}

TEST(Settings, MalformedSettingIsNamed) {
  // The value arrives through a variable, yet the message must hold the setting's key as the file
  // spells it.
  struct Case {
    const char* var;
    const char* value;
    const char* named;
  } cases[] = {
      {"DRENLOWE_SHOP_ORIGIN", "https://shop.test/api", "shop_origin"},
      {"DRENLOWE_SHOP_ORIGIN", "ftp://shop.test", "shop_origin"},
      {"DRENLOWE_SHOP_TOKEN", "Bearer abc", "shop_token"},
      {"DRENLOWE_SHOP_TOKEN", "ABCDEF", "shop_token"},
      {"DRENLOWE_PRIVACY_URL", "javascript:alert(1)", "privacy_url"},
      {"DRENLOWE_FAN_POLICY_URL", "file:///etc/passwd", "fan_policy_url"},
      {"DRENLOWE_AD_KEY", "two words", "ad_key"},
      {"DRENLOWE_CA_FILE", "/nonexistent/ca.pem", "ca_file"},
  };
  for (const auto& c : cases) {
    Env env = goodEnv();
    env.vars[c.var] = c.value;
    auto r = loadSettings("", env.get());
    EXPECT_FALSE(r) << c.var << "=" << c.value;
    EXPECT_NE(r.message().find(c.named), std::string::npos) << r.message();
    // The token's value never appears in a message.
    EXPECT_EQ(r.message().find(kToken), std::string::npos);
  }
}

// Settings that would send the token in the clear or leave every request to fail on a trust
// anchor that is not one stop the app at start, with a message that names the setting.
TEST(Settings, CleartextOriginOrACaFileThatIsNoCertificateStopsTheStart) {
  shop::SampleShop shop;
  const std::string dir = test::makeTempDir("settings-ca");
  std::ifstream caIn(shop.caFile());
  const std::string pem((std::istreambuf_iterator<char>(caIn)), {});
  // Writes the file while the table below is being built and returns its path. The temporary
  // stream closes at the end of its statement, so the bytes are on disk before loadSettings opens
  // them.
  auto file = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  // Index of the first character after the BEGIN line. The cut case keeps that line and 40
  // characters more, so its second block has no END line, and a check that stopped at the first
  // good certificate would miss it.
  const size_t body = pem.find('\n') + 1;
  struct Case {
    const char* label;
    const char* var;
    std::string value;
    const char* named;  // null: accepted
  } cases[] = {
      {"http origin", "DRENLOWE_SHOP_ORIGIN", "http://127.0.0.1:8080", "shop_origin"},
      {"HTTP origin in capitals", "DRENLOWE_SHOP_ORIGIN", "HTTP://shop.test", "shop_origin"},
      {"https origin in capitals", "DRENLOWE_SHOP_ORIGIN", "HTTPS://shop.test", nullptr},
      {"a text file as CA", "DRENLOWE_CA_FILE", file("notes.pem", "not a certificate\n"),
       "ca_file"},
      {"an empty CA file", "DRENLOWE_CA_FILE", file("empty.pem", ""), "ca_file"},
      {"a certificate block of garbage", "DRENLOWE_CA_FILE",
       file("garbage.pem",
            "-----BEGIN CERTIFICATE-----\nbm90IGRlcg==\n-----END CERTIFICATE-----\n"),
       "ca_file"},
      {"a good certificate then a cut one", "DRENLOWE_CA_FILE",
       file("cut.pem", pem + pem.substr(0, body + 40)), "ca_file"},
      {"the shop's certificate", "DRENLOWE_CA_FILE", shop.caFile(), nullptr},
      {"two good certificates", "DRENLOWE_CA_FILE", file("two.pem", pem + pem), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Env env = goodEnv();
    env.vars[c.var] = c.value;
    auto r = loadSettings("", env.get());
    if (!c.named) {
      EXPECT_TRUE(r) << r.message();
      continue;
    }
    EXPECT_FALSE(r);
    EXPECT_NE(r.message().find(c.named), std::string::npos) << r.message();
    EXPECT_NE(r.message().find(c.var), std::string::npos) << r.message();
  }
}

// The app itself, started with such a setting: it exits at once with a message that names it.
TEST(Settings, AppStartedWithACleartextOriginOrABadCaFileExitsNamingTheSetting) {
  const char* fromCtest = std::getenv("DRN_APP_BINARY");
  std::string binary = fromCtest ? fromCtest : DRN_BINARY_DIR "/drenlowe";
  const std::string dir = test::makeTempDir("settings-start");
  std::ofstream(dir + "/bad.pem") << "not a certificate\n";
  struct Case {
    std::string var, value, named;
  } cases[] = {
      {"DRENLOWE_SHOP_ORIGIN", "http://127.0.0.1:9", "shop_origin (DRENLOWE_SHOP_ORIGIN)"},
      {"DRENLOWE_CA_FILE", dir + "/bad.pem", "ca_file (DRENLOWE_CA_FILE)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    // This list is the child's whole environment: nothing is inherited from the test run, so a
    // setting exported in the developer's shell can't change the outcome.
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "HOME=" + dir};
    Env settings = goodEnv();
    settings.vars[c.var] = c.value;
    for (const auto& [name, value] : settings.vars) env.push_back(name + "=" + value);
    std::vector<std::string> args = {binary, "--headless", "--data-dir", dir + "/data"};
    // These arrays point into the strings of args and env, so both vectors must be complete before
    // this and stay untouched until the spawn. Each array ends with the null pointer posix_spawn
    // needs.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int err[2];
    // Close-on-exec drops the child's copies of both ends; the duplicate made on its standard
    // error doesn't carry the flag and stays open. Once the parent closes its own write end too,
    // the read sees end of file when the child is gone.
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    // An app that started after all would run on: it gets 20 s to have exited.
    std::string message;
    char chunk[4096];
    pollfd readable{err[0], POLLIN, 0};
    bool ended = false;
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    // End of file or a read error sets ended; a poll that times out or fails leaves it false.
    while (!ended && ::poll(&readable, 1, 20000) > 0) {
      const ssize_t n = ::read(err[0], chunk, sizeof chunk);
      ended = n <= 0;
      if (n > 0) message.append(chunk, static_cast<size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    // The child is killed and reaped here so that it doesn't outlive the test, and the loop goes
    // on to the next case because its exit status would say nothing.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the app started";
      continue;
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // A plain exit with 2 is required, so a crash or a death by signal fails even if the message
    // was printed.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
}

TEST(Settings, UnknownKeyInFileIsAnError) {
  auto dir = std::filesystem::temp_directory_path() / "drn-settings-test2";
  std::filesystem::create_directories(dir);
  auto conf = (dir / "drenlowe.conf").string();
  // The key is misspelt on purpose. The environment supplies a valid shop_origin, so the load
  // can't fail for want of one, and the message must repeat the misspelling.
  std::ofstream(conf) << "shop_orign = https://typo.test\n";
  // The temporary Env lives until the end of this full expression, which covers the call; storing
  // the function for later use would leave it dangling.
  auto r = loadSettings(conf, goodEnv().get());
  EXPECT_FALSE(r);
  EXPECT_NE(r.message().find("shop_orign"), std::string::npos);
}

}  // namespace
}  // namespace drn
