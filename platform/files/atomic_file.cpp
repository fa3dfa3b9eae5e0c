/*
 * Writes a file under a sibling name and renames it over its real path once it is complete. The
 * usual order is create or reopen, write, then putInPlace, which calls finish itself if the
 * descriptor is still open. An object owns up to two things, the open descriptor and the sibling's
 * name on disk; whatever it still owns is closed and unlinked by discard, which the destructor,
 * create, reopen and move assignment run.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace drn {

bool writeFully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the caller to report.
      if (n == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(size_t(n));
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The source is left with no descriptor and an empty sibling name, so its destructor neither
// closes nor unlinks what now belongs here.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      sibling_(std::exchange(other.sibling_, {})),
      error_(std::move(other.error_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    sibling_ = std::exchange(other.sibling_, {});
    error_ = std::move(other.error_);
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
}

bool AtomicFile::fail(int err) {
  error_ = std::strerror(err);
  errno = err;
  return false;
}

bool AtomicFile::create(const std::string& path, const std::string& sibling, mode_t mode) {
  discard();
  path_ = path;
  fd_ = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  // sibling_ is still empty here, so a file already holding that name is not unlinked by a later
  // discard.
  if (fd_ < 0) return fail(errno);
  sibling_ = sibling;
  return true;
}

bool AtomicFile::reopen(const std::string& path, const std::string& sibling, int64_t size) {
  discard();
  path_ = path;
  fd_ = ::open(sibling.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return fail(errno);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size) {
    ::close(std::exchange(fd_, -1));
    error_ = "the stored part has changed";
    errno = ESTALE;
    return false;
  }
  sibling_ = sibling;
  return true;
}

std::string AtomicFile::keep() {
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) {
    fail(errno);
    discard();
    return "";
  }
  return std::exchange(sibling_, std::string());
}

bool AtomicFile::write(std::string_view data) {
  if (fd_ < 0) return fail(EBADF);
  return writeFully(fd_, data) || fail(errno);
}

bool AtomicFile::finish(Durability durability) {
  if (fd_ < 0) return fail(EBADF);
  const bool synced = durability == Durability::Cached || ::fsync(fd_) == 0;
  // Saved at once, because the close below may overwrite errno.
  const int syncError = errno;
  const bool closed = ::close(fd_) == 0;
  const int closeError = errno;
  fd_ = -1;
  if (!synced) return fail(syncError);
  return closed || fail(closeError);
}

bool AtomicFile::putInPlace(Durability durability) {
  if (fd_ >= 0 && !finish(durability)) return false;
  if (sibling_.empty()) return fail(ENOENT);
  if (::rename(sibling_.c_str(), path_.c_str()) != 0) return fail(errno);
  // The name is gone after the rename; forgetting it keeps the destructor from unlinking whatever
  // later takes it.
  sibling_.clear();
  if (durability == Durability::Flushed) {
    // The rename has already happened, so a failure to open or flush the directory does not change
    // the result.
    const int dir = ::open(directoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

void AtomicFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!sibling_.empty()) {
    ::unlink(sibling_.c_str());
    sibling_.clear();
  }
}

}  // namespace drn
