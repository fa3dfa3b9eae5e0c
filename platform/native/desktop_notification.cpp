/*
 * Sends one notification over a bus connection opened for this call and closed before returning,
 * blocking until the reply, an error or the timeout. Failures come back as a kind and a message,
 * sorted by whether the bus, the service or the request was at fault.
 */
#include "platform/native/desktop_notification.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace drn {
namespace {

// In microseconds, so 20 seconds.
constexpr uint64_t kCallTimeoutUs = 20 * 1000 * 1000;

bool nobodyOwns(const sd_bus_error& error) {
  return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
         sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

NotificationResult sendDesktopNotification(const std::string& appName, const std::string& summary,
                                           const std::string& body) {
  NotificationResult result;
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  // sd-bus returns negative errno values, hence the sign change for strerror.
  if (r < 0) {
    result.kind = NotificationResult::Kind::NoBus;
    result.message = std::string("no session bus answers (") + std::strerror(-r) + ")";
    return result;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  // Both start empty so the cleanup at the end can run whether or not the call filled them.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // In the arguments below, the two zeros after body are the element counts of the empty actions
  // and hints arrays, and -1 leaves the expiry to the service.
  sd_bus_message* reply = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  r = sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i",
                         appName.c_str(), uint32_t{0}, "", summary.c_str(), body.c_str(), 0, 0,
                         int32_t{-1});
  if (r < 0) {
    // Tested first because an absent service also arrives as a set error and would otherwise read
    // as a refusal.
    if (nobodyOwns(error)) {
      result.kind = NotificationResult::Kind::NoService;
      result.message = "no notification service is on the session bus";
    } else if (!sd_bus_error_is_set(&error)) {
      // No answer of the bus's own: the connection itself failed.
      result.kind = NotificationResult::Kind::NoBus;
      result.message = std::string("no session bus answers (") + std::strerror(-r) + ")";
    } else {
      result.kind = NotificationResult::Kind::Failed;
      result.message = std::string("the notification service refused it (") +
                       (error.message ? error.message : error.name) + ")";
    }
  }
  // Freed only after the message was copied out, since its text belongs to the error.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return result;
}

}  // namespace drn
