// The shop export's anchor: decodes the given tile pictures with SDL2_image on every core, then
// encodes the given finished pictures once with IMG_SavePNG, as a bare program with no display,
// and prints the wall time of both in milliseconds. The finished pictures are read before the
// clock starts.
//   bench_export_anchor OUT_DIR PICTURE.png... -- TILE.png...
#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_export_anchor OUT_DIR PICTURE.png... -- TILE.png...\n");
    return 2;
  }
  const std::string outDir = argv[1];
  std::vector<SDL_Surface*> pictures;
  std::vector<const char*> tiles;
  bool afterSeparator = false;
  for (int i = 2; i < argc; ++i) {
    if (!afterSeparator && std::strcmp(argv[i], "--") == 0) {
      afterSeparator = true;
    } else if (afterSeparator) {
      tiles.push_back(argv[i]);
    } else if (SDL_Surface* s = IMG_Load(argv[i])) {
      pictures.push_back(s);
    } else {
      std::fprintf(stderr, "cannot read %s: %s\n", argv[i], IMG_GetError());
      return 1;
    }
  }
  IMG_Init(IMG_INIT_PNG);
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) cores = 1;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < cores; ++t)
    workers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < tiles.size();) {
        SDL_Surface* surface = IMG_Load(tiles[i]);
        if (!surface) {
          ++failed;
          continue;
        }
        SDL_FreeSurface(surface);
      }
    });
  for (auto& w : workers) w.join();
  for (size_t k = 0; k < pictures.size(); ++k) {
    const std::string out = outDir + "/anchor-" + std::to_string(k + 1) + ".png";
    if (IMG_SavePNG(pictures[k], out.c_str()) != 0) ++failed;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (SDL_Surface* s : pictures) SDL_FreeSurface(s);
  IMG_Quit();
  if (failed) {
    std::fprintf(stderr, "%d pictures did not decode or encode\n", failed.load());
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}
