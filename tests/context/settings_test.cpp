#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "context/settings.h"

namespace drn {
namespace {

const std::string kToken(64, 'a');
const std::string kKey(48, 'b');

struct Env {
  std::map<std::string, std::string> vars;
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
  env.vars.erase("DRENLOWE_AD_KEY");
  auto r = loadSettings(conf, env.get());
  ASSERT_TRUE(r.settings) << r.error;
  EXPECT_EQ(r.settings->shopOrigin, "https://127.0.0.1:8443");
  EXPECT_EQ(r.settings->adKey, std::string(48, 'c'));
}

TEST(Settings, MalformedSettingIsNamed) {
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
    EXPECT_FALSE(r.settings) << c.var << "=" << c.value;
    EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
    // The token's value never appears in a message.
    EXPECT_EQ(r.error.find(kToken), std::string::npos);
  }
}

TEST(Settings, UnknownKeyInFileIsAnError) {
  auto dir = std::filesystem::temp_directory_path() / "drn-settings-test2";
  std::filesystem::create_directories(dir);
  auto conf = (dir / "drenlowe.conf").string();
  std::ofstream(conf) << "shop_orign = https://typo.test\n";
  auto r = loadSettings(conf, goodEnv().get());
  EXPECT_FALSE(r.settings);
  EXPECT_NE(r.error.find("shop_orign"), std::string::npos);
}

}  // namespace
}  // namespace drn
