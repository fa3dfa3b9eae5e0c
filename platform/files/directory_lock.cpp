/*
 * Takes an exclusive flock on a file inside the directory and ties it to the lifetime of the
 * returned object. The path is checked before opening, the opened descriptor is checked again, and
 * only then is the lock requested. Failures before the object exists close the descriptor, return
 * null and fill in the error text.
 */
#include "platform/files/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace drn {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

std::unique_ptr<DirectoryLock> DirectoryLock::acquire(const std::string& directory, Wait wait,
                                                      std::string& error, bool* heldElsewhere) {
  if (heldElsewhere) *heldElsewhere = false;
  std::string path = directory + "/" + kFileName;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "the lock file " + path + " is not a regular file (" + kindOf(st.st_mode) + ")";
    return nullptr;
  }
  // O_NOFOLLOW: a link planted as the lock file meanwhile is refused rather than created
  // through; O_NONBLOCK: a FIFO planted meanwhile is never waited on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    // O_NOFOLLOW makes a link fail with ELOOP, and opening a directory for writing fails with
    // EISDIR.
    error = errno == ELOOP || errno == EISDIR
                ? "the lock file " + path + " is not a regular file"
                : "cannot open the lock file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The name may have changed since the lstat, so the file actually opened is what decides.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "the lock file " + path + " is not a regular file";
    return nullptr;
  }
  int operation = LOCK_EX | (wait == Wait::No ? LOCK_NB : 0);
  int rc;
  // A signal can interrupt a blocking wait, which then starts again.
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Kept before close, which may change errno and so hide whether the lock was merely held.
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      if (heldElsewhere) *heldElsewhere = true;
      error = "another process is using the data directory " + directory;
    } else {
      error = "cannot lock " + path + ": " + std::strerror(err);
    }
    return nullptr;
  }
  return std::unique_ptr<DirectoryLock>(new DirectoryLock(directory, fd));
}

DirectoryLock::~DirectoryLock() {
  ::close(fd_);
}

}  // namespace drn
