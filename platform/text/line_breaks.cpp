#include "platform/text/line_breaks.h"

namespace drn {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t';
}

// The paragraph [begin, end) (no newline inside) as lines, greedily: each line takes words while
// the line with the next word still fits.
void breakParagraph(std::string_view text, size_t begin, size_t end, float wrapWidth,
                    const MeasureLine& widthOf, std::vector<TextLine>& lines) {
  size_t lineBegin = begin;
  while (lineBegin < end && isSpace(text[lineBegin])) ++lineBegin;
  if (wrapWidth <= 0 || lineBegin >= end) {
    lines.push_back({begin, end, widthOf(text.substr(begin, end - begin))});
    return;
  }
  while (lineBegin < end) {
    size_t lineEnd = lineBegin;  // the end of the last word that fits
    float width = 0;
    size_t i = lineBegin;
    while (i < end) {
      size_t wordEnd = i;
      while (wordEnd < end && isSpace(text[wordEnd])) ++wordEnd;
      while (wordEnd < end && !isSpace(text[wordEnd])) ++wordEnd;
      const float w = widthOf(text.substr(lineBegin, wordEnd - lineBegin));
      if (w > wrapWidth && lineEnd > lineBegin) break;
      lineEnd = wordEnd;
      width = w;
      i = wordEnd;
      if (w > wrapWidth) break;  // one word wider than the line: it stands alone
    }
    lines.push_back({lineBegin, lineEnd, width});
    lineBegin = lineEnd;
    while (lineBegin < end && isSpace(text[lineBegin])) ++lineBegin;
  }
}

}  // namespace

std::vector<TextLine> breakLines(std::string_view text, float wrapWidth,
                                 const MeasureLine& widthOf) {
  std::vector<TextLine> lines;
  size_t begin = 0;
  for (;;) {
    const size_t newline = text.find('\n', begin);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    breakParagraph(text, begin, end, wrapWidth, widthOf, lines);
    if (newline == std::string_view::npos) break;
    begin = newline + 1;
  }
  return lines;
}

}  // namespace drn
