/*
 * These tests check that a directory's lock excludes other processes and ends with its holder,
 * whether that is a killed process or a destroyed object. A forked child takes the lock and
 * reports through a pipe, so the parent tries its own acquire only once the child's result is
 * known. Failures that have nothing to do with another holder must leave heldElsewhere false.
 */
#include "platform/files/directory_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace drn {
namespace {

// A child process that takes the lock, says so through a pipe, and then holds it until killed.
class Holder {
 public:
  explicit Holder(const std::string& dir) {
    // If the pipe fails, pid_ stays -1 and locked_ false: the test stops at its first assertion
    // and kill() has nothing to do.
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      std::string error;
      // The lock lives in this scope, which the endless pause below never leaves, so only the
      // process's death ends it.
      auto lock = DirectoryLock::acquire(dir, DirectoryLock::Wait::No, error);
      char ok = lock ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 'n';
    // This blocks until the child answers. With the parent's write end closed, a child that dies
    // early gives end of file, read returns 0, and locked_ is false.
    locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~Holder() { kill(); }
  bool locked() const { return locked_; }
  void kill() {
    // The destructor calls this again after the test has. The guard matters because kill() with -1
    // would signal every process it may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(DirectoryLock, OneProcessAtATimeAndAKilledHolderLetsGo) {
  const std::string dir = test::makeTempDir("lock");
  Holder holder(dir);
  ASSERT_TRUE(holder.locked());

  std::string error;
  bool heldElsewhere = false;
  EXPECT_EQ(DirectoryLock::acquire(dir, DirectoryLock::Wait::No, error, &heldElsewhere), nullptr);
  EXPECT_TRUE(heldElsewhere);
  EXPECT_NE(error.find(dir), std::string::npos) << error;

  // A waiting taker gets the lock as soon as the kernel drops the killed holder's.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holder.kill();
  });
  // heldElsewhere is still true from the refused attempt above, so the check below also shows that
  // a successful acquire clears it.
  auto lock = DirectoryLock::acquire(dir, DirectoryLock::Wait::Yes, error, &heldElsewhere);
  killer.join();
  ASSERT_NE(lock, nullptr) << error;
  EXPECT_FALSE(heldElsewhere);
  // Released with the object: taken again at once, in this same process.
  lock.reset();
  EXPECT_NE(DirectoryLock::acquire(dir, DirectoryLock::Wait::No, error), nullptr) << error;
}

TEST(DirectoryLock, AMissingDirectoryOrAPlantedLinkIsAnErrorNotAHeldLock) {
  const std::string dir = test::makeTempDir("lock");
  const std::string outside = dir + "/outside";
  std::filesystem::create_directory(dir + "/data");
  // The link's target does not exist. Opening the lock file through the link would create it,
  // which the last check would notice.
  std::filesystem::create_symlink(outside, dir + "/data/" + DirectoryLock::kFileName);
  for (const std::string& where : {dir + "/missing", dir + "/data"}) {
    std::string error;
    bool heldElsewhere = true;
    EXPECT_EQ(DirectoryLock::acquire(where, DirectoryLock::Wait::No, error, &heldElsewhere),
              nullptr)
        << where;
    EXPECT_FALSE(heldElsewhere) << where;
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
}

}  // namespace
}  // namespace drn
