#include "app/export/picture_files.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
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
  endCurrent();
  if (std::string error = endError(false); !error.empty()) return error;
  AtomicFile file;
  std::string error;
  if (!makeSibling(file, finalPath, error)) return error;
  written_.push_back(std::move(file));
  current_ = std::make_unique<PngStream>(written_.back().siblingPath(), width, height, pool_);
  return current_->error();
}

std::string PictureFiles::addRows(std::shared_ptr<const PixelBuffer> pixels, int rows) {
  if (!current_) return "no picture begun";
  if (std::string error = endError(false); !error.empty()) return error;
  return current_->addRows(std::move(pixels), rows);
}

void PictureFiles::endCurrent() {
  if (!current_) return;
  PngStream* stream = current_.get();
  // Its own thread: it waits for the pool's jobs, and flushing a file to disk takes a while.
  ending_.push_back(
      {std::move(current_), std::async(std::launch::async, [stream] { return stream->finish(); })});
}

std::string PictureFiles::endError(bool wait) {
  for (Ending& e : ending_) {
    // A future that was got is no longer valid: that picture's end was over, and fine.
    if (!e.error.valid()) continue;
    if (!wait && e.error.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
    if (std::string error = e.error.get(); !error.empty()) return error;
  }
  return {};
}

std::string PictureFiles::commit() {
  endCurrent();
  if (std::string error = endError(true); !error.empty()) return error;
  ending_.clear();
  // Each file was flushed as it ended; a directory's renames are flushed with the last of them.
  for (size_t k = 0; k < written_.size(); ++k) {
    AtomicFile& file = written_[k];
    const bool lastInItsDirectory =
        k + 1 == written_.size() || directoryOf(written_[k + 1].path()) != directoryOf(file.path());
    const auto durability =
        lastInItsDirectory ? AtomicFile::Durability::Flushed : AtomicFile::Durability::Cached;
    if (!file.putInPlace(durability)) return "cannot write " + file.path() + ": " + file.error();
  }
  written_.clear();
  return {};
}

PictureFiles::~PictureFiles() {
  // The streams let go of their siblings before the siblings not put in place are removed.
  for (Ending& e : ending_)
    if (e.error.valid()) e.error.wait();
  ending_.clear();
  current_.reset();
  written_.clear();
}

}  // namespace drn
