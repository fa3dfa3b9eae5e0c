// The desktop entry point: command line, settings, the host, the app, and the automation script.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/app.h"
#include "app/check_command.h"
#include "app/export/export_command_line.h"
#include "app/export/shop_export.h"
#include "app/help_text.h"
#include "app/history_command_line.h"
#include "app/history_commands.h"
#include "app/host_options.h"
#include "context/config.h"
#include "platform/display/display.h"
#include "platform/headless/script_player.h"
#include "platform/host/app_directories.h"
#include "platform/host/command_line.h"
#include "platform/host/host.h"
#include "platform/native/message_box.h"
#include "platform/net/open_file_limit.h"

namespace {
// scripts/run tells this one apart: the app could not open its window.
constexpr int kExitNoWindow = 3;

// From the settings file in the data directory, or `configFile`, then the environment.
drn::SettingsResult settingsFor(const std::string& dataDir, const std::string& configFile) {
  using namespace drn;
  // The empty last argument leaves the third directory unnamed; just the documents directory is
  // used here.
  const AppDirectories dirs = resolveAppDirectories(config::appIdentity(), dataDir, "");
  std::string path = configFile;
  // A given configFile is used as it stands and dataDir then plays no part in the path. Otherwise
  // --data-dir /tmp/d looks for the settings file directly in /tmp/d.
  if (path.empty())
    path = (dataDir.empty() ? dirs.documents : dataDir) + "/" + config::settingsFile;
  // Tells loadSettings() whether the user named the file or it is the usual one.
  return drn::loadSettings(
      path, [](const char* name) { return std::getenv(name); },
      configFile.empty() ? drn::ConfigFile::Default : drn::ConfigFile::Given);
}
}  // namespace

// Works from the cheapest answer to the dearest: history commands, help and version, settings,
// export, script, and last the host with its window. Bad input found on the way returns 2 before
// any window is opened.
int main(int argc, char** argv) {
  using namespace drn;
  // Before any thread or file: the HTTP client sizes its in-flight bound from what this leaves.
  raiseOpenFileLimit();
  const std::vector<std::string> argList(argv + 1, argv + argc);
  // Tried before parseCommandLine(), which is given the app's options and not these modes.
  if (auto history = parseHistoryCommandLine(argList)) {
    if (!history->ok()) {
      std::cerr << "drenlowe: " << history->error << "\n"
                << usageText("drenlowe") << historyCommandLineUsage("drenlowe");
      return 2;
    }
    const HistoryCommandLine& options = history->options;
    // These commands return before the settings are loaded, so a malformed setting does not stop
    // them; --check goes on to load them.
    if (options.mode != HistoryCommandLine::Mode::Check) return runHistoryCommand(options);
    SettingsResult settings = settingsFor(options.dataDir, options.configFile);
    if (!settings) {
      std::cerr << "drenlowe: " << settings.message() << "\n";
      return 2;
    }
    return runCheck(options, *settings);
  }
  HostOptions options = appHostOptions();
  CommandLineResult cl = parseCommandLine(argc, argv, options.commandLineOptions);
  // Read before either result is tested so that one message covers both; the parser's error goes
  // first if both failed.
  const ExportCommandLine exportLine = readExportCommandLine(cl.options);
  if (!cl.ok() || !exportLine.ok()) {
    std::cerr << "drenlowe: " << (cl.ok() ? exportLine.error : cl.error) << "\n"
              << usageText("drenlowe");
    return 2;
  }
  const CommandLine& args = cl.options;
  // Answered before the settings are loaded, so help and version still print when a setting is
  // malformed.
  if (args.help) {
    std::cout << helpText("drenlowe");
    return 0;
  }
  if (args.version) {
    std::cout << versionText() << "\n";
    return 0;
  }

  SettingsResult settings = settingsFor(args.dataDir, args.configFile);
  if (!settings) {
    std::cerr << "drenlowe: " << settings.message() << "\n";
    return 2;
  }

  // The export returns here, so it neither reads a script file nor makes the Host below.
  if (exportLine.requested) return runShopExport(exportLine.options, *settings);

  std::optional<ParsedScript> script;
  // Parsed before the host exists, so a faulty script is reported without a window appearing. The
  // line number is printed when there is one, that is, above 0.
  if (!args.scriptFile.empty()) {
    script = parseScriptFile(args.scriptFile);
    if (!script->ok()) {
      std::cerr << "drenlowe: " << args.scriptFile;
      if (script->errorLine > 0) std::cerr << ": script line " << script->errorLine;
      std::cerr << ": " << script->error << "\n";
      return 2;
    }
  }

  options.headless = args.headless;
  // A size that was not given keeps the value from HostOptions.
  if (args.deviceWidth) options.pixelWidth = *args.deviceWidth;
  if (args.deviceHeight) options.pixelHeight = *args.deviceHeight;
  options.dataDir = args.dataDir;
  options.caFile = settings->caFile;

  try {
    // The order matters: App and ScriptPlayer use the host's platform, and as locals they are
    // destroyed in reverse, player and app before host. The player is started before app.main(),
    // and host.run() supplies the exit code.
    Host host(options);
    App app(host.platform(), *settings);
    std::unique_ptr<ScriptPlayer> player;
    if (script) {
      player = std::make_unique<ScriptPlayer>(host.platform(), script->steps);
      player->start();
    }
    app.main();
    return host.run();
  } catch (const DataDirectoryInUse& e) {
    std::cerr << "drenlowe: " << e.what() << "\n";
    // Started from a launcher, the user sees no standard error: say it where they look.
    if (!options.headless) showErrorMessageBox(options.app.name, e.what());
    return 1;
  } catch (const NoWindowError& e) {
    std::cerr << "drenlowe: " << e.what() << "\n"
              << "drenlowe: start it on a desktop session, or pass --headless to run without a "
                 "window\n";
    // A code of its own, so a caller can tell a missing display from the general failure 1. The
    // handler for std::exception stays last because handlers are tried in order.
    return kExitNoWindow;
  } catch (const std::exception& e) {
    std::cerr << "drenlowe: " << e.what() << "\n";
    return 1;
  }
}
