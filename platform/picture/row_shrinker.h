#pragma once
// Shrinks a picture that arrives one RGBA row at a time into a smaller surface, each output pixel
// the average of the input pixels it covers, so the full-size picture is never held.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drn {

class RowShrinker {
 public:
  // `out` is RGBA32 (ABGR8888 words), at most `width` x `height`.
  RowShrinker(int width, int height, SDL_Surface* out);
  // The next input row: `width` RGBA pixels, top row first.
  void addRow(const uint8_t* rgba);
  // The memory the shrinker itself holds for these sizes.
  static size_t bytesFor(int width, int outWidth);

 private:
  void emitRow();
  int width_, height_;
  SDL_Surface* out_;
  std::vector<int> column_;            // output column of each input column
  std::vector<uint32_t> columnCount_;  // input columns per output column
  std::vector<uint64_t> sums_;         // four channels per output column
  int row_ = 0;                        // input rows seen
  int outRow_ = 0;                     // output row being summed
  int rowsInSum_ = 0;
};

}  // namespace drn
