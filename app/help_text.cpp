/*
 * Builds the text printed for --help, --version and a bad command line; the functions return
 * strings and leave the printing to main(). helpText() is put together from the others:
 * usageText() first, then historyCommandLineUsage(), the script steps, one line for each entry of
 * settingsHelp(), and the exit codes. The option list comes from appHostOptions(), which main()
 * also hands to the parser.
 */
#include "app/help_text.h"

#include <cstdio>

#include "app/check_command.h"
#include "app/history_command_line.h"
#include "app/host_options.h"
#include "context/config.h"
#include "platform/host/command_line.h"

namespace drn {

const std::vector<SettingHelp>& settingsHelp() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<SettingHelp> settings = {
      {"shop_origin", "DRENLOWE_SHOP_ORIGIN", "the shop API origin, https://host[:port]"},
      {"shop_token", "DRENLOWE_SHOP_TOKEN",
       "the API access token, 64 lowercase hexadecimal characters"},
      {"privacy_url", "DRENLOWE_PRIVACY_URL", "the privacy-policy page"},
      {"fan_policy_url", "DRENLOWE_FAN_POLICY_URL", "the publisher's fan-content policy page"},
      {"ad_key", "DRENLOWE_AD_KEY",
       "the advertising application key, 48 lowercase hexadecimal characters"},
      {"ca_file", "DRENLOWE_CA_FILE", "optional: an extra TLS trust anchor (PEM)"},
  };
  return settings;
}

std::string usageText(const std::string& program) {
  // The usage is made from the same commandLineOptions that main() gives parseCommandLine(), so an
  // option added in appHostOptions() needs no second entry here.
  const HostOptions options = appHostOptions();
  return commandLineUsage(program, options.settingsFile, options.commandLineOptions);
}

std::string helpText(const std::string& program) {
  std::string out = usageText(program);
  out += "\nThe shop's history and the wish list:\n" + historyCommandLineUsage(program);
  out +=
      "\n"
      "Script steps (--script FILE), one per line, '#' starting a comment:\n"
      "  wait MS, tap X Y, drag X1 Y1 X2 Y2 MS, shot FILE.png, until-log TEXT MS,\n"
      "  until-drawn MS, frame-stats, key NAME, quit (positions in content units; NAME is\n"
      "  an SDL key name: 'key Escape', or 'key AC Back' for a phone's back key)\n"
      "\n"
      "Settings, read from drenlowe.conf (key = value lines) in the data directory or the\n"
      "--config file, then from the environment, which wins:\n";
  for (const SettingHelp& s : settingsHelp()) {
    // The two padded columns take 45 characters, so with the newline and the terminator a
    // description of up to 113 fits. The longest now has 68. A longer one would be cut by snprintf
    // and lose its newline, running into the next line.
    char line[160];
    std::snprintf(line, sizeof line, "  %-16s %-25s %s\n", s.key, s.env, s.what);
    out += line;
  }
  // The --check codes are spliced in from their constants and follow any change to them. The codes
  // 0 to 3 above them are plain text and have to be kept in step with main() by hand.
  out +=
      "A malformed setting stops the app at start with a message that names it.\n"
      "\n"
      "Exit status: 0 when the app or its script quits; 1 when it fails while running; 2 for a\n"
      "bad command line, setting or script (or a script step that fails); 3 when no window can\n"
      "be opened.\n"
      "--history, --wish, --unwish, --wishes: 0, or 1 with a message (an unknown name, say).\n"
      "--check: " +
      std::to_string(kCheckDone) +
      " when the listing was recorded (and any wished items in it\n"
      "named and notified); " +
      std::to_string(kCheckListingFailed) + " when the listing could not be had; " +
      std::to_string(kCheckNoBus) +
      " when no session bus\n"
      "answers; " +
      std::to_string(kCheckNoNotifications) + " when no notification service does; " +
      std::to_string(kCheckNoHistory) +
      " when the history cannot be\n"
      "opened or written.\n";
  return out;
}

std::string versionText() {
  return std::string(config::appName) + " " + config::appVersion + " (" + config::mode + ")";
}

}  // namespace drn
