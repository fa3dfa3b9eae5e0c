#pragma once
// Which pictures and texts hold pixels. An object holds them only while its box on the device is
// near what its clipping container shows: within one visible height (or width) of its edges, two
// on the side the object is moving in from, and it lets them go once it is more than three away,
// so an object at an edge does not come and go every frame. All of them together stay under a
// byte budget, freed least recently drawn first; an object drawn this frame is never freed.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace drn {

class ResidencyLedger;

// How far the margins reach, in heights (widths) of the visible area of the clipping container.
inline constexpr float kNearMargin = 1;   // asked for within this
inline constexpr float kAheadMargin = 2;  // ... or this, moving towards the visible area
inline constexpr float kFarMargin = 3;    // let go beyond this

// What a picture or a text keeps in its renderer slot; its pixels come and go.
struct ResidentEntry {
  ResidentEntry() = default;
  virtual ~ResidentEntry();
  ResidentEntry(const ResidentEntry&) = delete;
  ResidentEntry& operator=(const ResidentEntry&) = delete;
  // Frees what the entry holds of its object's pixels.
  virtual void dropPixels() = 0;
  bool resident() const { return ledger_ != nullptr; }
  size_t bytes() const { return bytes_; }

  // Where the object's box was on the device at the last frame, to tell which way it moves.
  bool placed = false;
  float lastX = 0, lastY = 0;
  // Beyond the far margin at the last frame: pixels arriving for it are not kept.
  bool far = false;

 private:
  friend class ResidencyLedger;
  std::shared_ptr<ResidencyLedger> ledger_;  // set while resident
  std::list<ResidentEntry*>::iterator slot_;
  size_t bytes_ = 0;
  uint64_t lastDrawn_ = 0;
};

// Where an object stands against the margins of the area its container shows.
struct Nearness {
  bool onScreen = false;  // overlaps the visible area
  bool near = false;      // within the margin that asks for pixels
  bool far = false;       // beyond the margin that lets them go
  float distance = 0;     // device pixels from the visible area, 0 when on it
};

// `movedX`/`movedY`: how far the box moved since the last frame, in device pixels.
Nearness nearnessOf(const SDL_FRect& box, const SDL_Rect& visible, float movedX, float movedY);

class ResidencyLedger : public std::enable_shared_from_this<ResidencyLedger> {
 public:
  // The entry now holds `bytes` of pixels (again).
  void hold(ResidentEntry& entry, size_t bytes);
  // The entry's pixels were drawn in `frame`.
  void drawn(ResidentEntry& entry, uint64_t frame);
  // Frees the entry's pixels.
  void release(ResidentEntry& entry);
  // Frees pixels, least recently drawn first, until at most `budget` bytes are held; never those
  // drawn in `frame`.
  void trim(size_t budget, uint64_t frame);
  size_t heldBytes() const { return bytes_; }
  size_t residents() const { return order_.size(); }

 private:
  friend struct ResidentEntry;
  void unlink(ResidentEntry& entry);
  std::list<ResidentEntry*> order_;  // most recently drawn first
  size_t bytes_ = 0;
};

}  // namespace drn
