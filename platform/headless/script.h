#pragma once
// The automation script: one timed action per line, played against the running app.
//   wait MS                      let the app run MS milliseconds
//   tap X Y                      a touch that begins and ends at (X, Y), content units
//   drag X1 Y1 X2 Y2 MS          a touch from one point to the other over MS milliseconds
//   shot FILE.png                the frame as shown, in device pixels
//   until-log TEXT MS            wait for a console line containing TEXT, failing after MS
//   until-drawn MS               wait until nothing is pending and the last frame shows it all,
//                                then print "script: drawn at <ms> ms"; fail after MS
//   frame-stats                  print "script: frames=<n> mean_ms=<m> p99_ms=<p>
//                                placeholder_frames=<k>" for the frames drawn since the previous
//                                frame-stats (or the start); k of them showed a picture in view
//                                still waiting for its pixels
//   key NAME                     a press and release of the key SDL names NAME ("Escape",
//                                "AC Back": the back key)
//   quit                         stop the app with exit code 0
// Blank lines and lines starting with '#' are skipped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drn {

struct ScriptStep {
  enum class Kind { Wait, Tap, Drag, Shot, UntilLog, UntilDrawn, FrameStats, Key, Quit };
  Kind kind = Kind::Quit;
  int line = 0;          // 1-based line of the script
  float x1 = 0, y1 = 0;  // tap, drag start
  float x2 = 0, y2 = 0;  // drag end
  int64_t ms = 0;        // wait, drag, until-log, until-drawn
  std::string text;      // shot: the file; until-log: the text looked for; key: its name
  int scancode = 0;      // key: SDL's scancode of the key named
};

struct ParsedScript {
  std::vector<ScriptStep> steps;
  std::string error;  // empty when every line parsed
  int errorLine = 0;  // the line at fault; 0 when the file itself could not be read
  bool ok() const { return error.empty(); }
};

// The longest wait a step may ask for (a day): a larger number is taken for a typo.
inline constexpr int64_t kMaxScriptMs = 24LL * 60 * 60 * 1000;

// Parses the whole text, stopping at the first bad line. Never fails on arbitrary bytes.
ParsedScript parseScript(std::string_view text);
ParsedScript parseScriptFile(const std::string& path);

}  // namespace drn
