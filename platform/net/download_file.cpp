#include "platform/net/download_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace drn {

bool isPartialDownloadName(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t mark = name.rfind(".part-");
  if (mark == std::string::npos || mark < 2) return false;
  // The serial, then at most one "-<attempt>".
  const std::string tail = name.substr(mark + 6);
  const size_t dash = tail.find('-');
  auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos) return digits(tail);
  return digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

DownloadFile::~DownloadFile() {
  discard();
}

bool DownloadFile::open(const std::string& directory, const std::string& filename,
                        uint64_t serial) {
  const std::string dir = directory.empty() ? "." : directory;
  target_ = dir + "/" + filename;
  written_ = 0;
  // A new file settles a clash with another client writing the same target.
  std::string temp;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir + "/." + filename + ".part-" + std::to_string(serial);
    if (attempt) temp += '-' + std::to_string(attempt);
    if (file_.create(target_, temp, 0600)) return true;
    if (errno != EEXIST) break;
  }
  error_ = "cannot create " + temp + ": " + file_.error();
  return false;
}

bool DownloadFile::reopen(const std::string& directory, const std::string& filename,
                          const std::string& tempPath, int64_t size) {
  const std::string dir = directory.empty() ? "." : directory;
  target_ = dir + "/" + filename;
  if (!file_.reopen(target_, tempPath, size)) {
    error_ = errno == ESTALE ? "the stored part of " + target_ + " has changed"
                             : "cannot reopen " + tempPath + ": " + file_.error();
    return false;
  }
  written_ = size;
  return true;
}

std::string DownloadFile::keep() {
  if (file_.fd() < 0 || !flush()) {
    discard();
    return "";
  }
  std::vector<char>().swap(pending_);
  return file_.keep();
}

bool DownloadFile::write(const char* data, size_t size) {
  // HTTP/2 hands the body over in frames of a few kilobytes; gathering them saves most of the
  // system calls a picture would cost.
  if (pending_.size() + size > kGatherBytes && !flush()) return false;
  if (size >= kGatherBytes) return writeThrough(data, size);
  if (pending_.capacity() < kGatherBytes) pending_.reserve(kGatherBytes);
  pending_.insert(pending_.end(), data, data + size);
  return true;
}

bool DownloadFile::flush() {
  const bool ok = writeThrough(pending_.data(), pending_.size());
  pending_.clear();
  return ok;
}

bool DownloadFile::writeThrough(const char* data, size_t size) {
  if (!file_.write({data, size})) {
    error_ = "cannot write " + file_.siblingPath() + ": " + file_.error();
    return false;
  }
  written_ += static_cast<int64_t>(size);
  return true;
}

// Not flushed to the disk: the files are cache pictures, fetched again whenever one is missing, so
// surviving a power cut is not worth a disk flush per picture. A killed process never leaves a
// partial target, because the rename publishes only a complete file.
bool DownloadFile::finishWriting() {
  if (file_.fd() < 0) return !file_.siblingPath().empty();
  if (!flush()) return false;
  std::vector<char>().swap(pending_);
  if (!file_.finish(AtomicFile::Durability::Cached)) {
    error_ = "cannot write " + file_.siblingPath() + ": " + file_.error();
    return false;
  }
  return true;
}

bool DownloadFile::commit() {
  if (!finishWriting()) return false;
  if (!file_.putInPlace(AtomicFile::Durability::Cached)) {
    error_ = "cannot store " + target_ + ": " + file_.error();
    return false;
  }
  return true;
}

void DownloadFile::discard() {
  std::vector<char>().swap(pending_);
  file_.discard();
}

}  // namespace drn
