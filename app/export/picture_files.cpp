#include "app/export/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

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

PictureFiles::PictureFiles()
    : pool_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), "drn-encode") {}

std::string PictureFiles::begin(const std::string& finalPath, int width, int height) {
  if (std::string error = endCurrent(); !error.empty()) return error;
  std::string error;
  const std::string sibling = makeSibling(finalPath, error);
  if (sibling.empty()) return error;
  written_.push_back({sibling, finalPath});
  current_ = std::make_unique<PngStream>(sibling, width, height, pool_);
  return current_->error();
}

std::string PictureFiles::addRows(std::shared_ptr<const PixelBuffer> pixels, int rows) {
  if (!current_) return "no picture begun";
  return current_->addRows(std::move(pixels), rows);
}

std::string PictureFiles::endCurrent() {
  if (!current_) return {};
  std::string error = current_->finish();
  current_.reset();
  return error;
}

std::string PictureFiles::commit() {
  if (std::string error = endCurrent(); !error.empty()) return error;
  for (const Written& w : written_) {
    if (std::rename(w.sibling.c_str(), w.finalPath.c_str()) != 0)
      return "cannot write " + w.finalPath + ": " + std::strerror(errno);
  }
  written_.clear();
  return {};
}

PictureFiles::~PictureFiles() {
  current_.reset();
  for (const Written& w : written_) std::remove(w.sibling.c_str());
}

}  // namespace drn
