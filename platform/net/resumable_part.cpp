/*
 * Decides whether a broken-off download can be continued, and keeps its stored bytes until someone
 * asks for them. Header lines are gathered into RangeHeaders, from which resumablePart works out
 * how much of the body is stored and how much there is in all. StoredParts then holds such parts
 * by target under one mutex; a part's file belongs to the store from put until take hands it out.
 */
#include "platform/net/resumable_part.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/net/streaming_check.h"

namespace drn {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

bool namedAs(std::string_view name, std::string_view wanted) {
  return name.size() == wanted.size() &&
         std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::optional<int64_t> number(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: an empty field, trailing characters or an overflow yields
  // nullopt, and so does the minus sign from_chars would accept. A Content-Range total of "*"
  // fails here too.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

void RangeHeaders::take(std::string_view line) {
  // Responses can follow one another on one transfer, as with redirects, so an earlier one's
  // validator must not survive into the next.
  if (line.substr(0, 5) == "HTTP/") {
    *this = {};
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = trimmed(line.substr(0, colon));
  const std::string value(trimmed(line.substr(colon + 1)));
  if (namedAs(name, "ETag")) {
    etag = value;
  } else if (namedAs(name, "Last-Modified")) {
    lastModified = value;
  } else if (namedAs(name, "Accept-Ranges")) {
    acceptRanges = value;
  } else if (namedAs(name, "Content-Range")) {
    contentRange = value;
  } else if (namedAs(name, "Content-Length")) {
    contentLength = number(value);
  }
}

std::string RangeHeaders::validator() const {
  // A weak ETag may name bytes that differ, so it never guards a range.
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return lastModified;
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  const size_t dash = value.find('-'), slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  auto first = number(value.substr(0, dash));
  auto last = number(value.substr(dash + 1, slash - dash - 1));
  auto total = number(value.substr(slash + 1));
  // The last position is inclusive, so "bytes 500-999/1000" passes and "bytes 500-1000/1000" does
  // not.
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::optional<StoredPart> resumablePart(const RangeHeaders& headers, long status, int64_t offset,
                                        int64_t size) {
  // A missing Accept-Ranges is no refusal; only an explicit "none" is.
  if (size <= 0 || namedAs(headers.acceptRanges, "none")) return std::nullopt;
  StoredPart part;
  part.validator = headers.validator();
  if (part.validator.empty()) return std::nullopt;
  // Content-Length is the whole size only in a 200. In a 206 it covers just the range sent, so the
  // total comes from Content-Range, whose start must match the offset asked for.
  if (status == 200 && headers.contentLength && offset == 0) {
    part.total = *headers.contentLength;
  } else if (auto range = parseContentRange(headers.contentRange);
             status == 206 && range && range->first == offset) {
    part.total = range->total;
  } else {
    return std::nullopt;
  }
  // A 206 from offset 1000 that stored 500 bytes of 5000 leaves size 1500. Once size reaches the
  // total there is no rest to request.
  part.size = offset + size;
  if (part.size >= part.total) return std::nullopt;
  return part;
}

StoredParts::~StoredParts() {
  for (const auto& [target, part] : parts_) ::unlink(part.path.c_str());
}

void StoredParts::put(const std::string& target, StoredPart part) {
  std::optional<StoredPart> dropped;
  {
    std::lock_guard lock(mutex_);
    auto found = parts_.find(target);
    // When full, the part whose target sorts first makes way, not the oldest.
    if (found == parts_.end() && parts_.size() >= kMostParts) found = parts_.begin();
    if (found != parts_.end()) {
      // Moved out so that abandoning its check and deleting its file happen after the mutex is
      // released.
      dropped = std::move(found->second);
      parts_.erase(found);
    }
    parts_.emplace(target, std::move(part));
  }
  if (!dropped) return;
  if (dropped->check) dropped->check->abandon();
  ::unlink(dropped->path.c_str());
}

std::optional<StoredPart> StoredParts::take(const std::string& target) {
  std::lock_guard lock(mutex_);
  auto found = parts_.find(target);
  if (found == parts_.end()) return std::nullopt;
  // The file stays on disk and is now the caller's to continue or delete.
  StoredPart part = std::move(found->second);
  parts_.erase(found);
  return part;
}

}  // namespace drn
