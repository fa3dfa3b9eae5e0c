/*
 * Fills one Settings from the file, then from the environment, and checks the values only after
 * both, so a bad value in the file can still be overridden. A malformed line or an unknown key is
 * an error at once, whatever the environment holds. One table ties each key and variable to its
 * member and serves both steps. The first problem found is the one returned.
 */
#include "context/settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <sstream>

#include "platform/files/file_io.h"
#include "platform/net/trust_anchors.h"
#include "platform/net/web_address.h"

namespace drn {
namespace {

// The carriage return is in the set because getline leaves it on each line of a file with CRLF
// line ends.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool isLowerHex(const std::string& s, size_t length) {
  if (s.size() != length) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  return true;
}

// An https origin: scheme, host and optional port; nothing after them. Every request to it carries
// the token, so it is never sent in the clear.
bool isOrigin(const std::string& url) {
  if (!isSecureWebAddress(url)) return false;
  // Relies on the check above for "://" being there: with npos the sum would wrap round to 2.
  size_t hostStart = url.find("://") + 3;
  std::string rest = url.substr(hostStart);
  // Even a lone slash at the end is refused: "host:8443" passes, "host/" does not. Refusing '@'
  // keeps a user name from standing before the host.
  if (rest.empty() || rest.find_first_of("/?#@\\") != std::string::npos) return false;
  return true;
}

struct Key {
  const char* conf;
  const char* env;
  std::string Settings::*field;
};

constexpr const char* kOrigin = "shop_origin";

}  // namespace

SettingsResult loadSettings(const std::string& configPath,
                            const std::function<const char*(const char*)>& getenv,
                            ConfigFile file) {
  const Key keys[] = {
      {kOrigin, "DRENLOWE_SHOP_ORIGIN", &Settings::shopOrigin},
      {"shop_token", "DRENLOWE_SHOP_TOKEN", &Settings::shopToken},
      {"privacy_url", "DRENLOWE_PRIVACY_URL", &Settings::privacyUrl},
      {"fan_policy_url", "DRENLOWE_FAN_POLICY_URL", &Settings::fanPolicyUrl},
      {"ad_key", "DRENLOWE_AD_KEY", &Settings::adKey},
      {"ca_file", "DRENLOWE_CA_FILE", &Settings::caFile},
  };
  Settings s;
  if (!configPath.empty()) {
    struct stat st {};
    // Only the file in the data directory may be absent; one that was named must be there.
    const bool absent = ::stat(configPath.c_str(), &st) != 0 && errno == ENOENT;
    if (!absent || file == ConfigFile::Given) {
      // A stat failure other than ENOENT also leads here, so a default file that exists but cannot
      // be reached is reported instead of being taken for absent.
      auto read = readRegularFile(configPath, kMaxSettingsFileBytes);
      if (!read)
        return Error{read.kind(),
                     "cannot read settings file " + configPath + ": " + read.message()};
      std::istringstream in(*read);
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        // '#' starts a comment only at the head of a line; after a value it is part of the value.
        if (t.empty() || t[0] == '#') continue;
        // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives "a" and
        // "b=c".
        size_t eq = t.find('=');
        if (eq == std::string::npos)
          return Error{ErrorKind::Invalid,
                       configPath + ":" + std::to_string(number) + ": expected key = value"};
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        bool known = false;
        for (const Key& k : keys) {
          if (key == k.conf) {
            // A key given twice keeps the later value.
            s.*k.field = value;
            known = true;
          }
        }
        if (!known)
          return Error{ErrorKind::Invalid, configPath + ":" + std::to_string(number) +
                                               ": unknown setting '" + key + "'"};
      }
    }
  }
  // A variable that is set but empty still overrides: it turns ca_file off, and makes shop_origin
  // count as missing.
  for (const Key& k : keys)
    if (const char* v = getenv(k.env)) s.*k.field = trim(v);

  auto bad = [](const std::string& name, const std::string& why) {
    return SettingsResult(Error{ErrorKind::Invalid, "setting " + name + ": " + why});
  };
  if (s.shopOrigin.empty()) return bad("shop_origin (DRENLOWE_SHOP_ORIGIN)", "missing");
  if (!isOrigin(s.shopOrigin))
    return bad("shop_origin (DRENLOWE_SHOP_ORIGIN)",
               "must be https://host[:port] with no path (the token goes with every request)");
  // The message gives the required form without repeating the value, so a mistyped token does not
  // show up in error output.
  if (!isLowerHex(s.shopToken, 64))
    return bad("shop_token (DRENLOWE_SHOP_TOKEN)", "must be 64 lowercase hexadecimal characters");
  if (!isWebAddress(s.privacyUrl))
    return bad("privacy_url (DRENLOWE_PRIVACY_URL)", "must be an http or https address");
  if (!isWebAddress(s.fanPolicyUrl))
    return bad("fan_policy_url (DRENLOWE_FAN_POLICY_URL)", "must be an http or https address");
  if (!isLowerHex(s.adKey, 48))
    return bad("ad_key (DRENLOWE_AD_KEY)", "must be 48 lowercase hexadecimal characters");
  // Empty is valid here and skips the check.
  if (!s.caFile.empty()) {
    const std::string problem = trustAnchorProblem(s.caFile);
    if (!problem.empty()) return bad("ca_file (DRENLOWE_CA_FILE)", problem);
  }
  return s;
}

}  // namespace drn
