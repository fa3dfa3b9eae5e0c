/*
 * Runs one check without the app's scenes: fetch the listing, record it, then ask the database
 * which entries are wished and report those. The fetch drives an event loop of its own until the
 * answer arrives, so the rest reads as straight-line code. Each step returns its own exit code on
 * failure, and nothing is written to the history unless the fetch gave a data list.
 */
#include "app/check_command.h"

#include <iostream>

#include "app/history_commands.h"
#include "context/config.h"
#include "history/history_db.h"
#include "platform/native/desktop_notification.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "shop/listing_client.h"

namespace drn {
namespace {

int fail(int code, const std::string& message) {
  std::cerr << "drenlowe: " << message << "\n";
  return code;
}

struct Fetched {
  json::DecodeResult decoded;
  std::string error;  // empty when `decoded` holds a listing
};

// Turns the asynchronous request into a blocking call. Transport errors are tested first, then
// statuses from 400 up, and only then is the body decoded; an empty error therefore means that the
// root is a record with a list under "data".
Fetched fetchListing(const Settings& settings) {
  RealClock clock;
  EventLoop loop(clock);
  HttpClientOptions http;
  http.caFile = settings.caFile;
  HttpClient client(loop, http);
  Fetched fetched;
  bool answered = false;
  requestListing(client, settings, [&](const HttpResponse& response) {
    answered = true;
    if (response.isError) {
      fetched.error = response.errorMessage;
    } else if (response.status >= 400) {
      fetched.error = "HTTP status " + std::to_string(response.status);
    } else {
      fetched.decoded = json::decode(response.body);
      const json::Value* root = fetched.decoded.value.get();
      const json::Value* data = root && root->isRecord() ? root->record()->find("data") : nullptr;
      if (!data || !data->isList()) fetched.error = "the response has no data list";
    }
  });
  // The client's own deadline ends the transfer; this only keeps a margin past it.
  const int64_t giveUpAt = clock.nowMs() + kListingDeadlineMs + 10000;
  while (!answered && clock.nowMs() < giveUpAt) {
    loop.runOnce();
    // Testing again after runOnce() skips the wait when the answer has just come in.
    if (!answered) loop.waitForWork(100);
  }
  if (!answered) fetched.error = "no answer";
  return fetched;
}

}  // namespace

int runCheck(const HistoryCommandLine& options, const Settings& settings) {
  std::string why;
  const std::string path = historyFileFor(options.dataDir, why);
  if (path.empty()) return fail(kCheckNoHistory, "the history cannot be kept: " + why);

  const Fetched fetched = fetchListing(settings);
  if (!fetched.error.empty())
    return fail(kCheckListingFailed, "the shop's listing could not be had: " + fetched.error);
  // These pointers need no checks here: fetchListing() leaves error empty only when it has found
  // this very list.
  const json::List urls = *fetched.decoded.value->record()->find("data")->list();
  const ListingRecord listing = listingRecordOf(urls, RealUtcClock().epochMs());

  HistoryDb::Opened opened = HistoryDb::open(path, true, listing.arrivedAtMs);
  // A notice alone does not stop the run; only a missing database does.
  if (!opened.notice.empty()) std::cerr << "drenlowe: " << opened.notice << "\n";
  if (!opened.db) return fail(kCheckNoHistory, "the history is off");
  if (auto recorded = opened.db->record(listing); !recorded.error.empty())
    return fail(kCheckNoHistory, "the listing could not be recorded: " + recorded.error);

  const ListingMarks marks = opened.db->marks(listing);
  std::vector<std::string> names;
  for (size_t k = 0; k < listing.entries.size(); ++k) {
    if (!marks.wished[k]) continue;
    // An entry without a name is reported by its identity. Names already taken are skipped, so two
    // wished entries with the same name give one line and count as one item in the summary.
    const std::string name = listing.entries[k].name.value_or(listing.entries[k].identity);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (names.empty()) return kCheckDone;
  std::string body;
  // Names A and B become two lines on standard output and "A, B" in the notification.
  for (const std::string& name : names) {
    std::cout << name << "\n";
    body += (body.empty() ? "" : ", ") + name;
  }
  // The names are written out before the desktop is contacted, so a failed notification does not
  // lose them.
  std::cout.flush();
  const std::string summary =
      names.size() == 1 ? "A wished item is in the shop" : "Wished items are in the shop";
  const NotificationResult sent = sendDesktopNotification(config::appName, summary, body);
  switch (sent.kind) {
    case NotificationResult::Kind::Sent:
      return kCheckDone;
    case NotificationResult::Kind::NoBus:
      return fail(kCheckNoBus, "the desktop could not be told: " + sent.message);
    case NotificationResult::Kind::NoService:
    case NotificationResult::Kind::Failed:
      break;
  }
  // Reached by NoService and Failed, which share one exit code.
  return fail(kCheckNoNotifications, "the desktop could not be told: " + sent.message);
}

}  // namespace drn
