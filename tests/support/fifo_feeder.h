#pragma once
// Stands in for the writer a FIFO waits for. A reader that opens the FIFO blocks until a writer
// comes; this one comes only to a reader already waiting, and hands each one `bytes`. So code that
// must never wait on a FIFO shows the fault as a wrong answer (it read `bytes`) instead of a hung
// test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace drn::test {

class FifoFeeder {
 public:
  FifoFeeder(std::string path, std::string bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] { run(); }) {}
  ~FifoFeeder() {
    done_ = true;
    thread_.join();
  }
  // Whether a reader ever waited on the FIFO.
  bool fed() const { return fed_; }

 private:
  void run() {
    while (!done_) {
      // Without a reader waiting, a non-blocking open for writing fails (ENXIO).
      int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        struct stat st {};
        const bool fifo = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
        if (fifo) (void)!::write(fd, bytes_.data(), bytes_.size());
        ::close(fd);
        if (fifo) fed_ = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::string path_, bytes_;
  std::atomic<bool> done_{false}, fed_{false};
  std::thread thread_;
};

}  // namespace drn::test
