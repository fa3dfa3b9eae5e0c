#pragma once
// Settings that are never built into the code: read from drenlowe.conf (key = value) in the data
// directory or the file given, then overridden by environment variables.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/runtime/result.h"

namespace drn {

struct Settings {
  std::string shopOrigin;    // https://host[:port], no path
  std::string shopToken;     // 64 lowercase hexadecimal characters
  std::string privacyUrl;    // the privacy-policy page
  std::string fanPolicyUrl;  // the publisher's fan-content policy page
  std::string adKey;         // the advertising application key
  std::string caFile;        // an extra TLS trust anchor (PEM), optional
};

// The error names the setting that is wrong (ErrorKind::Invalid), or the settings file that
// cannot be read (ErrorKind::System; Invalid when it is no regular file or too large).
using SettingsResult = Result<Settings>;

// A settings file is a few lines; one far larger is not read.
inline constexpr size_t kMaxSettingsFileBytes = 64 * 1024;

// Where the settings file's name came from: the data directory's default, which may be absent,
// or given on the command line, which must be there.
enum class ConfigFile { Default, Given };

// `getenv` is injectable for tests. A default file that is absent is fine; a given one that is
// absent, or any that cannot be read, is not a regular file, is larger than the bound or is
// malformed, is an error that names it.
SettingsResult loadSettings(const std::string& configPath,
                            const std::function<const char*(const char*)>& getenv,
                            ConfigFile file = ConfigFile::Default);

}  // namespace drn
