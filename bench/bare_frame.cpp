// The scroll-frame anchor: a bare SDL program that draws a column of full-width square tile pictures moving
// up the screen, one frame at a time, through the same kind of renderer the headless app uses (an
// offscreen window), and prints the mean and 99th-percentile frame time in milliseconds.
//   bench_bare_frame WIDTH HEIGHT FRAMES FILE...
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_bare_frame WIDTH HEIGHT FRAMES FILE...\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
  if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<SDL_Texture*> textures;
  for (int i = 4; i < argc; ++i) {
    SDL_Surface* surface = IMG_Load(argv[i]);
    if (!surface) {
      std::fprintf(stderr, "%s: %s\n", argv[i], IMG_GetError());
      return 1;
    }
    textures.push_back(SDL_CreateTextureFromSurface(renderer, surface));
    SDL_FreeSurface(surface);
  }
  // Full-width square tiles, the list moving 12 pixels a frame (a brisk drag).
  const int side = width;
  const int rows = static_cast<int>(textures.size());
  const int travel = std::max(1, rows * side - height);
  std::vector<double> times;
  times.reserve(frames);
  std::vector<uint32_t> probe(4);
  // The first frames upload textures and warm the renderer up; they are drawn but not timed.
  constexpr int kWarmUp = 30;
  for (int f = -kWarmUp; f < frames; ++f) {
    const auto start = std::chrono::steady_clock::now();
    const int offset = (f * 12) % travel;
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    for (size_t i = 0; i < textures.size(); ++i) {
      SDL_Rect dst{0, static_cast<int>(i) * side - offset, side, side};
      if (dst.y + side < 0 || dst.y >= height) continue;
      SDL_RenderCopy(renderer, textures[i], nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
    // Reading one pixel back waits for the frame to be finished, as a shown frame would be.
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, probe.data(), 4);
    const auto end = std::chrono::steady_clock::now();
    if (f >= 0) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  double sum = 0;
  for (double t : times) sum += t;
  std::sort(times.begin(), times.end());
  const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  std::printf("%.4f %.4f\n", sum / times.size(), p99);
  for (auto* t : textures) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
