#pragma once
// One notification on the desktop, through the freedesktop notification service on the user's
// session bus (org.freedesktop.Notifications). Blocks until the service has answered.
#include <string>

namespace drn {

struct NotificationResult {
  enum class Kind { Sent, NoBus, NoService, Failed } kind = Kind::Sent;
  std::string message;  // what went wrong; empty when sent
  bool ok() const { return kind == Kind::Sent; }
};

NotificationResult sendDesktopNotification(const std::string& appName, const std::string& summary,
                                           const std::string& body);

}  // namespace drn
