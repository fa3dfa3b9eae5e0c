#include "app/export/picture_files.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/display/display_object.h"

namespace drn {
namespace {

std::string directoryOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A new, empty file beside `path`, named so that no one mistakes it for a finished picture.
std::string makeSibling(const std::string& path, std::string& error) {
  const std::filesystem::path p(path);
  std::string pattern =
      (std::filesystem::path(directoryOf(path)) / ("." + p.filename().string() + ".partial-XXXXXX"))
          .string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write in " + directoryOf(path) + ": " + std::strerror(errno);
    return {};
  }
  // mkstemp makes the file private; the finished picture gets the mode any new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return pattern;
}

bool flushToDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string encodePng(const PixelBuffer& pixels, const std::string& sibling,
                      const std::string& finalPath) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(pixels.rgba.data()), pixels.width, pixels.height, 32, pixels.width * 4,
      SDL_PIXELFORMAT_ABGR8888);
  if (!surface) return std::string("cannot hold the picture: ") + SDL_GetError();
  const bool saved = IMG_SavePNG(surface, sibling.c_str()) == 0;
  SDL_FreeSurface(surface);
  if (!saved) return "cannot write " + finalPath + ": " + IMG_GetError();
  if (!flushToDisk(sibling)) return "cannot write " + finalPath + ": " + std::strerror(errno);
  return {};
}

}  // namespace

std::string checkWritableBeside(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path + " is a directory";
  std::string error;
  const std::string sibling = makeSibling(path, error);
  if (sibling.empty()) return error;
  std::remove(sibling.c_str());
  return {};
}

std::string PictureFiles::waitFor(Pending& p) {
  return p.encoded.valid() ? p.encoded.get() : std::string();
}

std::string PictureFiles::add(const std::string& finalPath,
                              std::shared_ptr<const PixelBuffer> pixels) {
  size_t underWay = 0;
  for (Pending& p : pending_) underWay += p.encoded.valid();
  for (Pending& p : pending_) {
    if (underWay < kEncodesInFlight) break;
    if (!p.encoded.valid()) continue;
    --underWay;
    if (std::string error = waitFor(p); !error.empty()) return error;
  }
  std::string error;
  const std::string sibling = makeSibling(finalPath, error);
  if (sibling.empty()) return error;
  auto encode = [pixels = std::move(pixels), sibling, finalPath] {
    return encodePng(*pixels, sibling, finalPath);
  };
  pending_.push_back({sibling, finalPath, std::async(std::launch::async, std::move(encode))});
  return {};
}

std::string PictureFiles::commit() {
  for (Pending& p : pending_)
    if (std::string error = waitFor(p); !error.empty()) return error;
  for (const Pending& p : pending_) {
    if (std::rename(p.sibling.c_str(), p.finalPath.c_str()) != 0)
      return "cannot write " + p.finalPath + ": " + std::strerror(errno);
  }
  pending_.clear();
  return {};
}

PictureFiles::~PictureFiles() {
  for (Pending& p : pending_) {
    waitFor(p);
    std::remove(p.sibling.c_str());
  }
}

}  // namespace drn
