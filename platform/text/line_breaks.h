#pragma once
// Where a text's lines break: at newlines, and between words where the next word would run past
// the wrap width. Widths come from the caller's measure, in content units, so the breaks of a
// text are the same at every pixel size its font is drawn at.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace drn {

struct TextLine {
  size_t begin = 0, end = 0;  // bytes of the text, the spaces at the break left out
  float width = 0;            // content units
};

using MeasureLine = std::function<float(std::string_view)>;

// Breaks `text` into lines no wider than `wrapWidth` (0: only at newlines). A word wider than the
// width by itself keeps a line of its own and runs past it. Never returns no line.
std::vector<TextLine> breakLines(std::string_view text, float wrapWidth,
                                 const MeasureLine& widthOf);

}  // namespace drn
