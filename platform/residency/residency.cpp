#include "platform/residency/residency.h"

#include <algorithm>

namespace drn {

ResidentEntry::~ResidentEntry() {
  if (ledger_) ledger_->unlink(*this);
}

namespace {

// How far `lo..hi` lies outside `from..to`: positive before it, positive after it, or zero.
struct Outside {
  float before = 0, after = 0;
};
Outside outside(float lo, float hi, float from, float to) {
  return {std::max(0.f, from - hi), std::max(0.f, lo - to)};
}

// The margin on one side: wider when the object moves towards the area from that side.
float margin(float extent, bool approaching) {
  return extent * (approaching ? kAheadMargin : kNearMargin);
}

}  // namespace

Nearness nearnessOf(const SDL_FRect& box, const SDL_Rect& visible, float movedX, float movedY) {
  const float vw = static_cast<float>(std::max(1, visible.w));
  const float vh = static_cast<float>(std::max(1, visible.h));
  const Outside h = outside(box.x, box.x + box.w, static_cast<float>(visible.x), visible.x + vw);
  const Outside v = outside(box.y, box.y + box.h, static_cast<float>(visible.y), visible.y + vh);
  Nearness n;
  n.onScreen =
      h.before == 0 && h.after == 0 && v.before == 0 && v.after == 0 && box.w > 0 && box.h > 0;
  // Left of the area and moving right approaches it, and so on for each side.
  n.near = h.before <= margin(vw, movedX > 0) && h.after <= margin(vw, movedX < 0) &&
           v.before <= margin(vh, movedY > 0) && v.after <= margin(vh, movedY < 0);
  n.far = std::max(h.before, h.after) > kFarMargin * vw ||
          std::max(v.before, v.after) > kFarMargin * vh;
  n.distance = std::max({h.before, h.after, v.before, v.after});
  return n;
}

void ResidencyLedger::hold(ResidentEntry& entry, size_t bytes) {
  if (entry.ledger_.get() != this) {
    if (entry.ledger_) entry.ledger_->unlink(entry);
    entry.ledger_ = shared_from_this();
    // Not drawn yet: first in line to be freed until it is.
    entry.slot_ = order_.insert(order_.end(), &entry);
    entry.lastDrawn_ = 0;
  } else {
    bytes_ -= entry.bytes_;
  }
  entry.bytes_ = bytes;
  bytes_ += bytes;
}

void ResidencyLedger::drawn(ResidentEntry& entry, uint64_t frame) {
  if (entry.ledger_.get() != this) return;
  entry.lastDrawn_ = frame;
  order_.splice(order_.begin(), order_, entry.slot_);
}

void ResidencyLedger::release(ResidentEntry& entry) {
  if (entry.ledger_.get() != this) return;
  entry.dropPixels();
  unlink(entry);
}

void ResidencyLedger::trim(size_t budget, uint64_t frame) {
  while (bytes_ > budget && !order_.empty()) {
    ResidentEntry* oldest = order_.back();
    if (oldest->lastDrawn_ == frame) return;  // everything left is on screen
    release(*oldest);
  }
}

void ResidencyLedger::unlink(ResidentEntry& entry) {
  order_.erase(entry.slot_);
  bytes_ -= entry.bytes_;
  entry.bytes_ = 0;
  // Last: this may be what keeps the ledger alive.
  auto keep = std::move(entry.ledger_);
}

}  // namespace drn
