#pragma once
// A private session bus for a test: `dbus-daemon --session` started by the test itself and, when
// asked, python3-dbusmock's notification daemon on it, which logs every call it answers. Nothing
// reaches the desktop's own bus.
#include <string>
#include <vector>

namespace drn::test {

class SessionBus {
 public:
  // Starts the bus in `dir` (its socket and the mock's log live there).
  explicit SessionBus(const std::string& dir);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool running() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  // Starts the notification daemon and waits until it owns its name on the bus.
  bool startNotificationService();
  // The Notify calls the daemon has answered, one log line each.
  std::vector<std::string> notifications() const;

 private:
  std::string dir_, socketDir_, address_, log_;
  int daemon_ = -1, mock_ = -1;
};

}  // namespace drn::test
