#pragma once
// Native services: the console log, alerts, the system browser, status bar, system UI, idle timer,
// the display name. The desktop draws alerts itself, modal above everything, without blocking.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native/line_block.h"
#include "platform/runtime/app_identity.h"

namespace drn {

class Display;
class Input;

// Every line written to the console log, in order; standard output gets each line too.
// Memory keeps the most recent lines only, up to a count and a total size: an app retrying
// downloads without a connection writes lines for as long as it runs, and one response dump can
// write megabytes. A kept line longer than kKeptLineBytes keeps its start only (standard output
// and the hook still get it whole). The kept lines lie back to back in blocks of about
// kKeptBlockBytes, so a dump's hundreds of thousands of short lines cost little more than their
// text.
class LogSink {
 public:
  static constexpr size_t kKeptLines = 200000;
  static constexpr size_t kKeptBytes = size_t(64) << 20;  // twice the largest response dump
  static constexpr size_t kKeptLineBytes = 64 * 1024;
  static constexpr size_t kKeptBlockBytes = size_t(1) << 20;
  void write(const std::string& line);
  // The lines in order, as write() would take them one by one, standard output flushed once at
  // the end: for a block of lines made in one go (a response dump). Taken by value, so the block
  // is gone by the time the caller goes on.
  void writeAll(LineBlock lines);
  // The lines still kept, oldest first.
  std::vector<std::string> lines() const;
  // Lines written since the start, kept or not.
  size_t size() const { return dropped_ + keptLines_; }
  // Calls `fn` for every kept line numbered `from` or later (numbered from 0 at the start).
  void forEachSince(size_t from, const std::function<void(std::string_view)>& fn) const;
  bool contains(std::string_view text) const;
  int count(std::string_view exactLine) const;
  void setEcho(bool toStdout) { echo_ = toStdout; }
  // Tests: a hook run for every line.
  std::function<void(const std::string&)> onLine;

 private:
  void keep(std::string_view line);
  void echo(std::string_view line);
  void dropOldest();
  // The kept lines: the first `frontDropped_` lines of the first block are gone already.
  std::deque<LineBlock> kept_;
  size_t frontDropped_ = 0;
  size_t keptLines_ = 0;
  size_t keptBytes_ = 0;
  size_t dropped_ = 0;
  bool echo_ = true;
};

struct AlertRecord {
  std::string title, message;
  std::vector<std::string> buttons;
  bool open = true;
};

class Native {
 public:
  Native(Display& display, Input& input, AppIdentity app);
  ~Native();
  LogSink& log();
  // print(): one console line per call (a value containing line breaks is written as it is).
  void print(const std::string& line);
  // print() of each line in turn, written out together.
  void printAll(LineBlock lines);
  // Opens an alert above everything (the layer made at construction, the last child of the stage
  // then). It returns at once; a button closes it on release and calls onButton with its position,
  // counted from 1. Alerts opened while one is open stack, the newest on top.
  void showAlert(const std::string& title, const std::string& message,
                 std::vector<std::string> buttons, std::function<void(int index)> onButton = {});
  const std::vector<AlertRecord>& alerts() const;
  bool alertOpen() const;
  // Opens http and https addresses in the system browser, started without a shell. Returns false
  // for anything else or when no browser could be started.
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const;
  // Tests: replace the launcher (so nothing is started).
  std::function<bool(const std::string&)> urlLauncher;

  void setStatusBar(const std::string& style);
  const std::string& statusBar() const;
  void setAndroidSystemUiVisibility(const std::string& mode);
  const std::string& androidSystemUiVisibility() const;
  void setIdleTimer(bool enabled);
  bool idleTimer() const;
  const std::string& appName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn
