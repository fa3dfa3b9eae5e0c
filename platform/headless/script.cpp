/*
 * Turns script text into a list of steps, giving up on the whole script at the first bad line.
 * parseScript cuts the text at newlines, trims each piece, skips blanks and comments, and passes
 * the rest to parseLine, which splits it into tokens, checks their number and values, and fills
 * one step. Lines and tokens are views into the caller's text; a step that keeps text copies it.
 */
#include "platform/headless/script.h"

#include <SDL.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace drn {

namespace {

// Newline is absent because parseScript has already split on it. Counting '\r' as space lets
// scripts with CRLF line ends parse.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The views point into `s` itself rather than at copies; until-log relies on this to recover the
// spacing between tokens.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A piece of the line quoted in a message, kept short and printable.
std::string quoted(std::string_view s) {
  constexpr size_t kMax = 40;
  std::string out = "'";
  for (size_t i = 0; i < s.size() && i < kMax; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (s.size() > kMax) out += "...";
  return out + "'";
}

// The number must fill the whole token: "12px" stops from_chars early and is refused. from_chars
// also accepts "inf" and "nan", hence the finite check. Exactly 1e6 either way still passes.
std::optional<float> coordinate(std::string_view s) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value) ||
      std::fabs(value) > 1e6)
    return std::nullopt;
  return static_cast<float>(value);
}

// Whole milliseconds from 0 to kMaxScriptMs inclusive; "1.5" is refused because parsing stops at
// the dot.
std::optional<int64_t> duration(std::string_view s) {
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || value < 0 || value > kMaxScriptMs)
    return std::nullopt;
  return value;
}

bool endsWithPng(std::string_view s) {
  // At least one character must come before the extension, so ".png" alone is refused.
  if (s.size() < 5) return false;
  std::string_view ext = s.substr(s.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(ext[0]) == '.' && lower(ext[1]) == 'p' && lower(ext[2]) == 'n' &&
         lower(ext[3]) == 'g';
}

// One non-blank, non-comment line. Returns the error text, or empty with `step` filled.
std::string parseLine(std::string_view line, ScriptStep& step) {
  // The caller passes a trimmed, non-empty line, so there is at least one token and t[0] exists.
  std::vector<std::string_view> t = tokens(line);
  std::string_view command = t[0];
  const size_t args = t.size() - 1;
  auto wrongCount = [&](const char* usage) { return std::string("expected '") + usage + "'"; };
  auto badNumber = [&](std::string_view what, std::string_view token) {
    return std::string(what) + " " + quoted(token) + " is not valid";
  };
  using Kind = ScriptStep::Kind;

  if (command == "wait") {
    if (args != 1) return wrongCount("wait MS");
    auto ms = duration(t[1]);
    if (!ms) return badNumber("duration", t[1]);
    step.kind = Kind::Wait;
    step.ms = *ms;
  } else if (command == "tap") {
    if (args != 2) return wrongCount("tap X Y");
    auto x = coordinate(t[1]), y = coordinate(t[2]);
    if (!x) return badNumber("coordinate", t[1]);
    if (!y) return badNumber("coordinate", t[2]);
    step.kind = Kind::Tap;
    step.x1 = *x;
    step.y1 = *y;
  } else if (command == "drag") {
    if (args != 5) return wrongCount("drag X1 Y1 X2 Y2 MS");
    float c[4];
    for (int i = 0; i < 4; ++i) {
      auto v = coordinate(t[i + 1]);
      if (!v) return badNumber("coordinate", t[i + 1]);
      c[i] = *v;
    }
    auto ms = duration(t[5]);
    if (!ms) return badNumber("duration", t[5]);
    step.kind = Kind::Drag;
    step.x1 = c[0];
    step.y1 = c[1];
    step.x2 = c[2];
    step.y2 = c[3];
    step.ms = *ms;
  } else if (command == "shot") {
    // The rest of the line is the file, so a path may hold spaces.
    std::string_view file = trim(line.substr(command.size()));
    if (file.empty()) return wrongCount("shot FILE.png");
    if (!endsWithPng(file)) return "the shot's file " + quoted(file) + " does not end in .png";
    // A path handed on as a C string would end at the NUL and name another file.
    if (file.find('\0') != std::string_view::npos) return "the shot's file holds a NUL byte";
    step.kind = Kind::Shot;
    step.text = std::string(file);
  } else if (command == "until-log") {
    if (args < 2) return wrongCount("until-log TEXT MS");
    // The last token is the time limit and all between it and the command is the text. "until-log
    // page 2 ready 500" has args = 4, so the text runs from t[1] to t[3], "page 2 ready", and the
    // limit is 500.
    auto ms = duration(t.back());
    if (!ms) return badNumber("duration", t.back());
    // TEXT runs from its first token to the end of its last one, inner spacing kept.
    const char* begin = t[1].data();
    const char* end = t[args - 1].data() + t[args - 1].size();
    step.kind = Kind::UntilLog;
    step.text = std::string(begin, end);
    step.ms = *ms;
  } else if (command == "until-drawn") {
    if (args != 1) return wrongCount("until-drawn MS");
    auto ms = duration(t[1]);
    if (!ms) return badNumber("duration", t[1]);
    step.kind = Kind::UntilDrawn;
    step.ms = *ms;
  } else if (command == "frame-stats") {
    if (args != 0) return wrongCount("frame-stats");
    step.kind = Kind::FrameStats;
  } else if (command == "key") {
    // The rest of the line is the name: SDL's names hold spaces ("AC Back").
    const std::string name(trim(line.substr(command.size())));
    if (name.empty()) return wrongCount("key NAME");
    // Looked up while parsing, so a misspelt key is reported before any step has played.
    const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
    if (scancode == SDL_SCANCODE_UNKNOWN) return "unknown key " + quoted(name);
    step.kind = Kind::Key;
    step.text = name;
    step.scancode = scancode;
  } else if (command == "quit") {
    if (args != 0) return wrongCount("quit");
    step.kind = Kind::Quit;
  } else {
    return "unknown command " + quoted(command);
  }
  return {};
}

}  // namespace

ParsedScript parseScript(std::string_view text) {
  ParsedScript result;
  int lineNumber = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw =
        text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    // Counted before blanks and comments are skipped, so the numbers match the script as an editor
    // shows it.
    ++lineNumber;
    std::string_view line = trim(raw);
    if (!line.empty() && line.front() != '#') {
      ScriptStep step;
      step.line = lineNumber;
      std::string error = parseLine(line, step);
      if (!error.empty()) {
        // Steps already parsed are dropped, so a failed result never carries half a script.
        result.steps.clear();
        result.error = "line " + std::to_string(lineNumber) + ": " + error;
        result.errorLine = lineNumber;
        return result;
      }
      result.steps.push_back(std::move(step));
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return result;
}

ParsedScript parseScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ParsedScript result;
    // errorLine stays 0, which tells this failure from a bad line.
    result.error = "cannot read the script " + path;
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string outlives the call, and the steps own their text, so no view is left
  // dangling.
  return parseScript(text.str());
}

}  // namespace drn
