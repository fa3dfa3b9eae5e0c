/*
 * These tests pass argument lists to parseCommandLine and check either the options it fills in or
 * the error it returns. Built-in options land in fields of their own, while options an app
 * declares go into the appOptions map. The same declarations feed commandLineUsage, so one list
 * drives both parsing and help.
 */
#include <gtest/gtest.h>

#include "platform/host/command_line.h"

namespace drn {
namespace {

TEST(CommandLine, ReadsEveryOption) {
  CommandLineResult r = parseCommandLine({"--headless", "--device", "720x1600", "--data-dir", "/d",
                                          "--config", "c.conf", "--script", "s.txt"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(r.options.deviceWidth, 720);
  EXPECT_EQ(r.options.deviceHeight, 1600);
  EXPECT_EQ(r.options.dataDir, "/d");
  EXPECT_EQ(r.options.configFile, "c.conf");
  EXPECT_EQ(r.options.scriptFile, "s.txt");
  EXPECT_FALSE(r.options.help);

  CommandLineResult none = parseCommandLine(std::vector<std::string>{});
  EXPECT_TRUE(none.ok());
  // The width is optional, so a size that was never given can be told from one that was.
  EXPECT_FALSE(none.options.deviceWidth.has_value());
  EXPECT_TRUE(parseCommandLine({"--help"}).options.help);
  EXPECT_TRUE(parseCommandLine({"--version"}).options.version);
}

TEST(CommandLine, ErrorsNameTheBadArgument) {
  // named is text the message must contain: the option alone when its value is missing or empty,
  // and option plus value when the value is bad.
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // The sizes fail in different ways: no "x", no height, a zero, a negative number, a width out of
  // range, and a third part.
  const Case cases[] = {
      {{"--fullscreen"}, "--fullscreen"},
      {{"--headless", "extra"}, "extra"},
      {{"--device"}, "--device"},
      {{"--device", "1080"}, "--device 1080"},
      {{"--device", "1080x"}, "--device 1080x"},
      {{"--device", "0x2340"}, "--device 0x2340"},
      {{"--device", "-5x100"}, "--device -5x100"},
      {{"--device", "99999x100"}, "--device 99999x100"},
      {{"--device", "10x20x30"}, "--device 10x20x30"},
      {{"--data-dir"}, "--data-dir"},
      {{"--config", ""}, "--config"},
      {{"--script"}, "--script"},
  };
  for (const Case& c : cases) {
    CommandLineResult r = parseCommandLine(c.args);
    EXPECT_FALSE(r.ok()) << c.named;
    EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
  }
}

TEST(CommandLine, TakesTheAppsOwnOptionsWithTheirValuesAndListsThem) {
  // The fields are the name, the value's placeholder, the help text and the error for a missing
  // value. An empty placeholder marks an option that takes no value, so --quick does not consume
  // the next argument.
  const std::vector<CommandLineOption> own = {
      {"--paint", "FILE", "paint into FILE", "--paint needs a file"},
      {"--quick", "", "do it quickly", ""},
  };
  CommandLineResult r = parseCommandLine({"--paint", "a.png", "--headless", "--quick"}, own);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.headless);
  // An option without a value is recorded with an empty string, so its presence in the map is what
  // counts.
  EXPECT_EQ(r.options.appOptions,
            (std::map<std::string, std::string>{{"--paint", "a.png"}, {"--quick", ""}}));
  EXPECT_EQ(parseCommandLine({"--paint"}, own).error, "--paint needs a file");
  EXPECT_FALSE(parseCommandLine({"--paint", "a.png"}).ok()) << "unknown without the app's list";

  const std::string usage = commandLineUsage("tool", "tool.conf", own);
  // Help texts start after 21 characters: "  --config FILE" takes 15 and is padded with 6 spaces,
  // "  --quick" takes 9 and gets 12.
  EXPECT_NE(
      usage.find("  --config FILE      read the settings from FILE instead of DIR/tool.conf\n"),
      std::string::npos)
      << usage;
  const size_t paint = usage.find("  --paint FILE       paint into FILE\n");
  const size_t quick = usage.find("  --quick            do it quickly\n");
  // The app's options belong between --version and --help, in declared order. If either were
  // absent, find would give npos, the largest size_t, and the comparison with the position after
  // it would fail.
  EXPECT_LT(usage.find("--version"), paint);
  EXPECT_LT(paint, quick);
  EXPECT_LT(quick, usage.find("  --help             show this help\n"));
}

}  // namespace
}  // namespace drn
