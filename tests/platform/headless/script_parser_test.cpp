/*
 * These tests feed script text to parseScript and check the steps it yields or the error it
 * reports. A good script becomes a list of steps, each with its kind, its arguments and the line
 * it came from. A bad line fails the whole script: the error names that line and no steps are
 * returned. Random input checks the same contract, and a file that cannot be read gives an error
 * tied to no line.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/headless/script.h"

namespace drn {
namespace {

using Kind = ScriptStep::Kind;

TEST(ScriptParser, ReadsEveryCommandWithItsLine) {
  // The text mixes comments, a blank line, indentation, a CRLF ending and a last line without a
  // newline, none of which may disturb the steps or their line numbers.
  const char* text =
      "# warm up\n"
      "wait 250\n"
      "\n"
      "  tap 160.5 -12\r\n"
      "drag 10 400 10.25 100 300\n"
      "shot out/first frame.PNG\n"
      "until-log Es  igual, no 2000\n"
      "\t# indented comment\n"
      "until-drawn 5000\n"
      "frame-stats\n"
      "quit\n"
      "key AC Back\n"
      "key escape";
  ParsedScript s = parseScript(text);
  ASSERT_TRUE(s.ok()) << s.error;
  ASSERT_EQ(s.steps.size(), 10u);

  EXPECT_EQ(s.steps[0].kind, Kind::Wait);
  EXPECT_EQ(s.steps[0].ms, 250);
  EXPECT_EQ(s.steps[0].line, 2);

  // This line is indented and ends in "\r\n"; the carriage return must not become part of the
  // second coordinate. Negative coordinates are accepted.
  EXPECT_EQ(s.steps[1].kind, Kind::Tap);
  EXPECT_FLOAT_EQ(s.steps[1].x1, 160.5f);
  EXPECT_FLOAT_EQ(s.steps[1].y1, -12);
  EXPECT_EQ(s.steps[1].line, 4);

  EXPECT_EQ(s.steps[2].kind, Kind::Drag);
  EXPECT_FLOAT_EQ(s.steps[2].x2, 10.25f);
  EXPECT_FLOAT_EQ(s.steps[2].y2, 100);
  EXPECT_EQ(s.steps[2].ms, 300);

  // The rest of the line is the file name, so it may hold spaces, and the .png ending matches in
  // either case.
  EXPECT_EQ(s.steps[3].kind, Kind::Shot);
  EXPECT_EQ(s.steps[3].text, "out/first frame.PNG");

  // The last token is the time limit; the text keeps its inner spacing.
  EXPECT_EQ(s.steps[4].kind, Kind::UntilLog);
  EXPECT_EQ(s.steps[4].text, "Es  igual, no");
  EXPECT_EQ(s.steps[4].ms, 2000);

  EXPECT_EQ(s.steps[5].kind, Kind::UntilDrawn);
  EXPECT_EQ(s.steps[5].ms, 5000);
  EXPECT_EQ(s.steps[5].line, 9);

  EXPECT_EQ(s.steps[6].kind, Kind::FrameStats);

  // Parsing does not stop at quit: the key lines after it still become steps.
  EXPECT_EQ(s.steps[7].kind, Kind::Quit);
  EXPECT_EQ(s.steps[7].line, 11);

  // SDL's key names, spaces and all, in any case.
  EXPECT_EQ(s.steps[8].kind, Kind::Key);
  EXPECT_EQ(s.steps[8].text, "AC Back");
  EXPECT_EQ(s.steps[8].scancode, SDL_SCANCODE_AC_BACK);
  EXPECT_EQ(s.steps[9].scancode, SDL_SCANCODE_ESCAPE);
}

TEST(ScriptParser, EmptyAndCommentOnlyScriptsHaveNoSteps) {
  // The last text holds a commented-out command and a line of spaces, which must produce neither a
  // step nor an error.
  for (const char* text : {"", "\n\n", "# nothing\n   \n#wait 5"}) {
    ParsedScript s = parseScript(text);
    EXPECT_TRUE(s.ok()) << text;
    EXPECT_TRUE(s.steps.empty()) << text;
  }
}

TEST(ScriptParser, NamesTheLineOfEveryMalformedKind) {
  struct Case {
    const char* line;
    const char* why;  // a piece of the message
  };
  // Command names are case-sensitive, unlike key names, so "Wait" is unknown. Numbers must be
  // whole tokens within range: "10ms" has a tail, and the two long durations are refused for their
  // size. "until-log 500" fails because its only token is taken as the time limit, leaving no
  // text, and ".png" has no name before the ending.
  const Case cases[] = {
      {"jump 1 2", "unknown command 'jump'"},
      {"Wait 10", "unknown command"},
      {"wait", "expected 'wait MS'"},
      {"wait 10 20", "expected 'wait MS'"},
      {"wait -5", "duration '-5'"},
      {"wait 10ms", "duration '10ms'"},
      {"wait 1.5", "duration '1.5'"},
      {"wait 999999999999999999999", "duration"},
      {"wait 86400001", "duration"},
      {"tap 10", "expected 'tap X Y'"},
      {"tap 10 nan", "coordinate 'nan'"},
      {"tap inf 10", "coordinate 'inf'"},
      {"tap 1e9 10", "coordinate"},
      {"tap x 10", "coordinate 'x'"},
      {"drag 1 2 3 4", "expected 'drag X1 Y1 X2 Y2 MS'"},
      {"drag 1 2 3 4 fast", "duration 'fast'"},
      {"drag 1 2 three 4 100", "coordinate 'three'"},
      {"shot", "expected 'shot FILE.png'"},
      {"shot frame.jpg", "does not end in .png"},
      {"shot .png", "does not end in .png"},
      {"until-log 500", "expected 'until-log TEXT MS'"},
      {"until-log ready soon", "duration 'soon'"},
      {"until-drawn", "expected 'until-drawn MS'"},
      {"until-drawn 10 20", "expected 'until-drawn MS'"},
      {"until-drawn soon", "duration 'soon'"},
      {"until-drawn -1", "duration '-1'"},
      {"frame-stats 5", "expected 'frame-stats'"},
      {"quit now", "expected 'quit'"},
      {"key", "expected 'key NAME'"},
      {"key Backspacer", "unknown key 'Backspacer'"},
  };
  for (const Case& c : cases) {
    // The bad line is always third, after a valid wait and a comment. That shows comments are
    // counted and, through the empty step list below, that the wait already read is thrown away.
    std::string text = std::string("wait 1\n# fine so far\n") + c.line + "\nquit\n";
    ParsedScript s = parseScript(text);
    EXPECT_FALSE(s.ok()) << c.line;
    EXPECT_EQ(s.errorLine, 3) << c.line;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(s.error.rfind("line 3: ", 0), 0u) << s.error;
    EXPECT_NE(s.error.find(c.why), std::string::npos) << c.line << " -> " << s.error;
    EXPECT_TRUE(s.steps.empty()) << c.line;
  }
}

TEST(ScriptParser, QuotesUnprintableBytesSafely) {
  ParsedScript s = parseScript(std::string("go\x01\xff\0x", 6));
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error.find("'go???x'"), std::string::npos) << s.error;
}

TEST(ScriptParser, ArbitraryBytesNeverCrash) {
  // The fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::mt19937 random(1234);
  // The pieces are command names, separators and fragments of arguments. The NUL is built by
  // count, since a "\0" literal would convert to an empty string.
  const std::string pieces[] = {"wait ",
                                "tap ",
                                "drag ",
                                "shot ",
                                "until-log ",
                                "until-drawn ",
                                "frame-stats",
                                "quit",
                                "#",
                                "\n",
                                "\r",
                                " ",
                                "\t",
                                "-",
                                "1e3",
                                "9",
                                ".png",
                                "\xff",
                                std::string(1, '\0')};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // A text has 0 to 23 parts, so the empty script can come up too.
    int n = static_cast<int>(random() % 24);
    for (int i = 0; i < n; ++i) {
      // About one part in three is a random byte and the rest are known pieces, which lets many
      // texts get past the command name to the argument parsing.
      if (random() % 3 == 0)
        text += static_cast<char>(random() % 256);
      else
        text += pieces[random() % std::size(pieces)];
    }
    ParsedScript s = parseScript(text);
    // Either outcome is allowed. A failure must still name a line, counted from 1, and hand back
    // no steps.
    if (!s.ok()) {
      EXPECT_GT(s.errorLine, 0);
      EXPECT_TRUE(s.steps.empty());
    }
  }
}

TEST(ScriptParser, UnreadableFileIsReportedWithoutALine) {
  ParsedScript s = parseScriptFile("/nonexistent/dir/script.txt");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.errorLine, 0);
  EXPECT_NE(s.error.find("/nonexistent/dir/script.txt"), std::string::npos);
}

}  // namespace
}  // namespace drn
