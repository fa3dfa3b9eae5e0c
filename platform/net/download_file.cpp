#include "platform/net/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace drn {
namespace {

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

bool isPlainFilename(const std::string& filename) {
  return !filename.empty() && filename != "." && filename != ".." &&
         filename.find('/') == std::string::npos && filename.find('\0') == std::string::npos;
}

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
  // O_EXCL settles a clash with another client writing the same target.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = dir + "/." + filename + ".part-" + std::to_string(serial);
    if (attempt) temp_ += '-' + std::to_string(attempt);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  error_ = systemError("cannot create " + temp_);
  temp_.clear();
  return false;
}

bool DownloadFile::reopen(const std::string& directory, const std::string& filename,
                          const std::string& tempPath, int64_t size) {
  const std::string dir = directory.empty() ? "." : directory;
  target_ = dir + "/" + filename;
  fd_ = ::open(tempPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size) {
    error_ = fd_ < 0 ? systemError("cannot reopen " + tempPath)
                     : "the stored part of " + target_ + " has changed";
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  temp_ = tempPath;
  written_ = size;
  return true;
}

std::string DownloadFile::keep() {
  if (fd_ < 0 || !flush() || ::close(std::exchange(fd_, -1)) != 0) {
    discard();
    return "";
  }
  std::vector<char>().swap(pending_);
  return std::exchange(temp_, std::string());
}

bool DownloadFile::write(const char* data, size_t size) {
  // HTTP/2 hands the body over in frames of a few kilobytes; gathering them saves most of the
  // system calls a picture would cost.
  if (pending_.size() + size > kGatherBytes && !flush()) return false;
  if (size >= kGatherBytes) return writeFully(data, size);
  if (pending_.capacity() < kGatherBytes) pending_.reserve(kGatherBytes);
  pending_.insert(pending_.end(), data, data + size);
  return true;
}

bool DownloadFile::flush() {
  const bool ok = writeFully(pending_.data(), pending_.size());
  pending_.clear();
  return ok;
}

bool DownloadFile::writeFully(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = systemError("cannot write " + temp_);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    written_ += n;
  }
  return true;
}

// No fsync: the files are cache pictures, fetched again whenever one is missing, so surviving a
// power cut is not worth a disk flush per picture. A killed process never leaves a partial target,
// because the rename publishes only a complete file.
bool DownloadFile::finishWriting() {
  if (fd_ < 0) return !temp_.empty();
  if (!flush()) return false;
  std::vector<char>().swap(pending_);
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) error_ = systemError("cannot write " + temp_);
  return closed;
}

bool DownloadFile::commit(const DownloadCheck& check) {
  if (!finishWriting()) return false;
  // Only a body the check accepted ever has the target's name, even if the process ends now.
  if (check) {
    std::string refusal = check(temp_);
    if (!refusal.empty()) {
      error_ = std::move(refusal);
      discard();
      return false;
    }
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = systemError("cannot store " + target_);
    return false;
  }
  temp_.clear();
  return true;
}

void DownloadFile::discard() {
  std::vector<char>().swap(pending_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace drn
