#pragma once
// `drenlowe --check`, for a scheduler: asks the shop for the day's listing with the app's settings
// and bounds, records it in the history, and when wished items are in it, names them on standard
// output and in one desktop notification. No picture, no ad, no consent screen, and no
// data-directory lock: it runs beside the app, and the database takes care of its own locking.
#include "app/history_command_line.h"
#include "context/settings.h"

namespace drn {

// Exit codes of --check.
inline constexpr int kCheckDone = 0;             // recorded; any wished items named
inline constexpr int kCheckListingFailed = 1;    // the listing could not be had or is no listing
inline constexpr int kCheckNoBus = 4;            // wished items, but no session bus answers
inline constexpr int kCheckNoNotifications = 5;  // the bus answers, no notification service does
inline constexpr int kCheckNoHistory = 6;        // the history cannot be opened or written

int runCheck(const HistoryCommandLine& options, const Settings& settings);

}  // namespace drn
