#pragma once
// A download's check of its body: it is fed the body's bytes in order as they reach the file, off
// the event thread, and its verdict decides whether the body takes its final name. A check that
// refuses part-way stops the transfer there.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace drn {

class BodyCheck {
 public:
  virtual ~BodyCheck() = default;
  // The body's next bytes. Non-empty refuses the body with that message; nothing more is fed.
  virtual std::string take(const unsigned char* data, size_t size) = 0;
  // After the last byte: empty to let the body take its name, otherwise why not.
  virtual std::string finish() = 0;
};

// Makes the check of one body, whenever a transfer starts a body from its first byte. A body that
// goes on from a part an earlier download of the same target stored goes on with the check that
// read that part, so a target's downloads are to ask for the same kind of check.
using DownloadCheck = std::function<std::unique_ptr<BodyCheck>()>;

}  // namespace drn
