#include "app/export/picture_files.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace drn {
namespace {

// A new, empty file beside `path`, named so that no one mistakes it for a finished picture. It
// gets the mode any new file would.
bool makeSibling(AtomicFile& file, const std::string& path, std::string& error) {
  const std::string dir = directoryOf(path);
  const std::string stem = dir + "/." + std::filesystem::path(path).filename().string() +
                           ".partial-" + std::to_string(::getpid()) + "-";
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (file.create(path, stem + std::to_string(++serial), 0666)) return true;
    if (errno != EEXIST) break;
  }
  error = "cannot write in " + dir + ": " + file.error();
  return false;
}

}  // namespace

std::string checkWritableBeside(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path + " is a directory";
  AtomicFile probe;
  std::string error;
  if (!makeSibling(probe, path, error)) return error;
  return {};
}

PictureFiles::PictureFiles()
    : pool_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), "drn-encode") {}

std::string PictureFiles::begin(const std::string& finalPath, int width, int height) {
  if (std::string error = endCurrent(); !error.empty()) return error;
  AtomicFile file;
  std::string error;
  if (!makeSibling(file, finalPath, error)) return error;
  written_.push_back(std::move(file));
  current_ = std::make_unique<PngStream>(written_.back().siblingPath(), width, height, pool_);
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
  for (AtomicFile& file : written_) {
    if (!file.putInPlace(AtomicFile::Durability::Flushed))
      return "cannot write " + file.path() + ": " + file.error();
  }
  written_.clear();
  return {};
}

PictureFiles::~PictureFiles() {
  // The stream lets go of its sibling before the siblings not put in place are removed.
  current_.reset();
  written_.clear();
}

}  // namespace drn
