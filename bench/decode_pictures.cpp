// The warm-shop anchor: decodes the given picture files with SDL2_image on every core, as a bare
// program with no display, and prints the wall time in milliseconds.
//   bench_decode_pictures FILE...
#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  std::vector<const char*> files(argv + 1, argv + argc);
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_decode_pictures FILE...\n");
    return 2;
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
      for (size_t i; (i = next.fetch_add(1)) < files.size();) {
        SDL_Surface* surface = IMG_Load(files[i]);
        if (!surface) {
          ++failed;
          continue;
        }
        SDL_FreeSurface(surface);
      }
    });
  for (auto& w : workers) w.join();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  IMG_Quit();
  if (failed) {
    std::fprintf(stderr, "%d pictures did not decode\n", failed.load());
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}
