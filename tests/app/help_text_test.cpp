// The help the command prints is the README's command line and settings table, and names only
// settings the app reads.
#include "app/help_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "context/settings.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

std::string readme() {
  std::ifstream in(std::string(DRN_SOURCE_DIR) + "/README.md");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The README's section from `heading` to the next heading of its level.
std::string section(const std::string& text, const std::string& heading) {
  const size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const size_t end = text.find("\n## ", start + heading.size() + 2);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    found.insert((*it)[1].str());
  return found;
}

TEST(HelpText, ListsTheReadmesOptionsScriptStepsAndSettings) {
  const std::string text = readme();
  const std::string help = helpText("drenlowe");
  const std::string commandLine = section(text, "## Command line");
  const std::set<std::string> options = matches(commandLine, std::regex(R"((--[a-z][a-z-]*))"));
  ASSERT_GE(options.size(), 7u) << "the README's command line was not found";
  for (const std::string& o : options) EXPECT_NE(help.find(o), std::string::npos) << o;
  // Script steps are the words opening each backticked step, `tap X Y` and the like.
  const std::set<std::string> steps =
      matches(commandLine, std::regex(R"(`([a-z][a-z-]*)(?: [A-Z0-9.]+)*`)"));
  for (const char* step : {"wait", "tap", "drag", "quit", "until-drawn", "frame-stats"})
    EXPECT_TRUE(steps.count(step)) << "the README lost its step " << step;
  for (const std::string& s : steps) EXPECT_NE(help.find(s), std::string::npos) << s;

  const std::string table = section(text, "## Configuration");
  const std::regex row(R"(\n\| `([a-z_]+)` \| `([A-Z_]+)` \|)");
  size_t rows = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it, ++rows) {
    // One line of the help names the key and its variable together.
    const std::string key = (*it)[1].str(), env = (*it)[2].str();
    const size_t at = help.find("  " + key + " ");
    ASSERT_NE(at, std::string::npos) << key;
    const std::string line = help.substr(at, help.find('\n', at) - at);
    EXPECT_NE(line.find(env), std::string::npos) << line;
  }
  EXPECT_EQ(rows, settingsHelp().size()) << "the README's table and the help differ in length";
}

TEST(HelpText, EverySettingItListsIsOneTheAppReads) {
  const std::string dir = test::makeTempDir("help-settings");
  for (const SettingHelp& s : settingsHelp()) {
    SCOPED_TRACE(s.key);
    const std::string conf = dir + "/" + s.key + ".conf";
    std::ofstream(conf) << s.key << " = x\n";
    const SettingsResult fromFile = loadSettings(conf, [](const char*) { return nullptr; });
    const std::string error = fromFile ? "" : fromFile.message();
    EXPECT_EQ(error.find("unknown setting"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace drn
