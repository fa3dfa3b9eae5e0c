// The export's PNG writer: rows handed over batch by batch come back pixel for pixel from a
// standard decoder, no batch is held longer than the two after it take to arrive, and a failed
// write is reported.
#include "app/export/png_stream.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/display/display_object.h"
#include "platform/runtime/worker_pool.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

// Every pixel different from its neighbours, so a byte filtered against the wrong row shows.
uint32_t pattern(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  h ^= h >> 13;
  return 0xff000000u | (h & 0x00ffffffu);  // opaque
}

std::shared_ptr<PixelBuffer> rows(int width, int firstRow, int count, int extraRows = 0) {
  auto p = std::make_shared<PixelBuffer>();
  p->width = width;
  p->height = count + extraRows;
  p->rgba.assign(static_cast<size_t>(width) * p->height, 0xff000000u);
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < width; ++x)
      p->rgba[static_cast<size_t>(y) * width + x] = pattern(x, firstRow + y);
  return p;
}

class PngStreamTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) { return dir_ + "/" + name; }
  std::string dir_ = test::makeTempDir("png-stream");
  WorkerPool pool_{4, "test-encode"};
};

TEST_F(PngStreamTest, RowsInBatchesDecodeToTheSamePixels) {
  // Wide enough that a batch is cut into several pieces, and batches that end mid-piece, one of
  // them read from a taller band than it gives.
  const int width = 2000, height = 1500;
  const int batches[] = {400, 1, 699, 400};
  {
    PngStream png(path("p.png"), width, height, pool_);
    ASSERT_EQ(png.error(), "");
    int first = 0;
    for (int count : batches) {
      ASSERT_EQ(png.addRows(rows(width, first, count, count == 1 ? 5 : 0), count), "");
      first += count;
    }
    ASSERT_EQ(png.finish(), "");
  }
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> raw(IMG_Load(path("p.png").c_str()),
                                                               SDL_FreeSurface);
  ASSERT_TRUE(raw) << IMG_GetError();
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(
      SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ABGR8888, 0), SDL_FreeSurface);
  ASSERT_EQ(s->w, width);
  ASSERT_EQ(s->h, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                        static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < width; ++x) wrong += row[x] != pattern(x, y);
  }
  EXPECT_EQ(wrong, 0);
}

// Two batches compress at once: the one added and the one before it.
TEST_F(PngStreamTest, LetsGoOfABatchOnceTheOneAfterTheNextArrives) {
  const int width = 1500;
  PngStream png(path("p.png"), width, 600, pool_);
  std::weak_ptr<PixelBuffer> first;
  {
    auto batch = rows(width, 0, 200);
    first = batch;
    ASSERT_EQ(png.addRows(std::move(batch), 200), "");
  }
  ASSERT_EQ(png.addRows(rows(width, 200, 200), 200), "");
  ASSERT_EQ(png.addRows(rows(width, 400, 200), 200), "");
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(png.finish(), "");
}

TEST_F(PngStreamTest, RowsThatDoNotFitOrAreMissingAreErrors) {
  {
    PngStream png(path("short.png"), 100, 50, pool_);
    ASSERT_EQ(png.addRows(rows(100, 0, 40), 40), "");
    EXPECT_NE(png.finish().find("rows missing"), std::string::npos);
  }
  {
    PngStream png(path("wide.png"), 100, 50, pool_);
    EXPECT_NE(png.addRows(rows(120, 0, 50), 50), "");
  }
  {
    PngStream png(path("long.png"), 100, 50, pool_);
    EXPECT_NE(png.addRows(rows(100, 0, 60), 60), "");
  }
  PngStream nowhere(path("missing/p.png"), 100, 50, pool_);
  EXPECT_NE(nowhere.error().find("cannot write"), std::string::npos);
}

// The pieces are written by the threads that compress them: a write that fails there is what the
// adder hears next, and the end says so too.
TEST_F(PngStreamTest, AWriteThatFailsBehindTheAdderIsReportedToIt) {
  const int width = 1500;
  PngStream full("/dev/full", width, 600, pool_);
  ASSERT_EQ(full.error(), "");
  std::string error;
  for (int first = 0; first < 600 && error.empty(); first += 200)
    error = full.addRows(rows(width, first, 200), 200);
  if (error.empty()) error = full.finish();
  EXPECT_NE(error.find("cannot write /dev/full"), std::string::npos) << error;
  EXPECT_NE(full.finish().find("cannot write /dev/full"), std::string::npos);
}

}  // namespace
}  // namespace drn
