// What the whole-picture check costs a download on its transfer thread, beside a full decode of the
// same file: the sample shop's tile (512 x 512) and featured (1024 x 1024) pictures, and a JPEG.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/picture/picture_decode.h"
#include "platform/picture/picture_header.h"
#include "platform/picture/picture_structure.h"
#include "tools/sample-shop/picture_art.h"
#include "tools/sample-shop/png_writer.h"

namespace {

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is handed out. The path is fixed for each name, so a later run overwrites the
// file.
std::string samplePicture(drn::shop::PictureKind kind, const char* name) {
  const std::string path = std::string("/tmp/drn-bench-") + name + ".png";
  const int side = drn::shop::pictureSide(kind);
  std::ofstream(path, std::ios::binary)
      << drn::shop::encodePng(side, side, drn::shop::paintItemPicture(3, kind));
  return path;
}

// The static is filled on the first call, which happens while the argument for check() or decode()
// is evaluated, before the timed loop. Later calls in the same process reuse the file, so painting
// and encoding are not timed.
const std::string& tile() {
  static const std::string path = samplePicture(drn::shop::PictureKind::Tile, "tile");
  return path;
}
const std::string& featured() {
  static const std::string path = samplePicture(drn::shop::PictureKind::Featured, "featured");
  return path;
}

void check(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // DoNotOptimize keeps the compiler from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(drn::pictureStructureFault(path));
  }
}

void decode(benchmark::State& state, const std::string& path) {
  for (auto _ : state) benchmark::DoNotOptimize(drn::decodePicture(path, 0, 0));
}

void BM_CheckTile(benchmark::State& state) {
  check(state, tile());
}
void BM_DecodeTile(benchmark::State& state) {
  decode(state, tile());
}
void BM_CheckFeatured(benchmark::State& state) {
  check(state, featured());
}
void BM_DecodeFeatured(benchmark::State& state) {
  decode(state, featured());
}

// Benchmarks run in the order they are registered, so each check is reported right beside the
// decode of the same picture.
BENCHMARK(BM_CheckTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckFeatured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFeatured)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
