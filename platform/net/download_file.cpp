#include "platform/net/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

DownloadFile::~DownloadFile() {
  discard();
}

bool DownloadFile::open(const std::string& directory, const std::string& filename,
                        uint64_t serial) {
  directory_ = directory.empty() ? "." : directory;
  target_ = directory_ + "/" + filename;
  // O_EXCL settles a clash with another client writing the same target.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = directory_ + "/." + filename + ".part-" + std::to_string(serial) +
            (attempt ? "-" + std::to_string(attempt) : "");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  error_ = systemError("cannot create " + temp_);
  temp_.clear();
  return false;
}

bool DownloadFile::write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = systemError("cannot write " + temp_);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool DownloadFile::commit() {
  if (fd_ < 0) return false;
  if (::fsync(fd_) != 0) {
    error_ = systemError("cannot flush " + temp_);
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = systemError("cannot store " + target_);
    return false;
  }
  temp_.clear();
  // Makes the rename itself durable.
  int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void DownloadFile::discard() {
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
