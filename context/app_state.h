#pragma once
// Process-wide state of one running app, named as the behaviour names it. Every scene gets it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "context/screen_metrics.h"
#include "context/settings.h"
#include "platform/display/handle.h"
#include "platform/json/json.h"

namespace drn {

class DisplayObject;
class Image;
class Text;
class ScrollView;
class ShopHistory;

// A 1-based list with holes: position k is entries[k - 1]; a hole is an empty optional.
template <class T>
struct HoleyList {
  std::vector<std::optional<T>> entries;
  size_t size() const { return entries.size(); }
  const std::optional<T>& at(size_t oneBased) const { return entries.at(oneBased - 1); }
  bool has(size_t oneBased) const {
    return oneBased >= 1 && oneBased <= entries.size() && entries[oneBased - 1].has_value();
  }
  void clear() { entries.clear(); }
  void push(std::optional<T> v) { entries.push_back(std::move(v)); }
};

// A listing field as it arrived: text or number (prices come as either).
struct FieldValue {
  std::string text;
  bool isNumber = false;
  double number = 0;
  // As the screen shows it: a number in decimal text, text as it stands.
  std::string shown() const;
};

struct AppState {
  Settings settings;

  // Consent (read at start-up; the settings overlay reads it again at every opening).
  std::optional<std::string> gdprResult;
  bool hasUserConsent = false;

  // Advertising: item overlays opened since the dashboard was loaded.
  int adTrigger = 0;

  // Screen metrics, worked out when the dashboard is loaded.
  Common common;

  // Listing.
  json::ValuePtr cata;
  json::List urls;  // a view into `cata`
  HoleyList<std::string> tableImageBackground;
  HoleyList<std::string> tableFeaturedBackground;
  HoleyList<FieldValue> tableName;
  HoleyList<FieldValue> tableVBucks;
  HoleyList<FieldValue> tableType;

  // The shop's history and the wish list (null when the app runs without one): every listing
  // that arrives is recorded there, and it holds the marks of the current listing's items.
  ShopHistory* history = nullptr;

  // Image cache.
  std::optional<std::string> urlToCompare;
  // Index N - 1. Written by the cache decision; nothing reads it (the decision uses `chk`).
  std::vector<bool> checkStill;
  int chk = 0;

  // Dashboard.
  Handle<Text> timerTextNums;
  // Written by the countdown at every tick; only the tests read them (the screen shows the text).
  int hoursLeft = 0, minutesLeft = 0, secondsLeft = 0;
  int i = 0;  // the selected item index
  Handle<Image> capture;
  Handle<ScrollView> scrollView;
  // Index N - 1, filled by both tile builders; `statusText` is read to show "Retryng...", nothing
  // reads `ghostBox`.
  std::vector<Handle<DisplayObject>> ghostBox, statusText;
  // Index N - 1. Only the build from cache fills these, and nothing reads them.
  std::vector<Handle<DisplayObject>> shopItem, fadeBox, names, fadeBox2, vbucks, vBucksLogo;
};

}  // namespace drn
