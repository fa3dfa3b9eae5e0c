#pragma once
// Settings that are never built into the code: read from drenlowe.conf (key = value) in the data
// directory or the file given, then overridden by environment variables.
#include <functional>
#include <optional>
#include <string>

namespace drn {

struct Settings {
  std::string shopOrigin;    // https://host[:port], no path
  std::string shopToken;     // 64 lowercase hexadecimal characters
  std::string privacyUrl;    // the privacy-policy page
  std::string fanPolicyUrl;  // the publisher's fan-content policy page
  std::string adKey;         // the advertising application key
  std::string caFile;        // an extra TLS trust anchor (PEM), optional
};

struct SettingsResult {
  std::optional<Settings> settings;
  std::string error;  // names the setting that is wrong
};

// `getenv` is injectable for tests. A missing config file is fine; an unreadable or malformed one
// is an error.
SettingsResult loadSettings(const std::string& configPath,
                            const std::function<const char*(const char*)>& getenv);

}  // namespace drn
