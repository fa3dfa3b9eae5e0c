/*
 * Cuts down the work of drawing a frame by finding operations that need no drawing. Within one
 * frame, hiddenOps() marks those covered by a later opaque one. Between frames, printOf() reduces
 * each operation to a hash and the rectangle it may touch, and damageBetween() matches the two
 * lists of prints and joins the rectangles of those without a partner.
 */
#include "platform/display/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace drn {

namespace {

// FNV-1a over the bytes of each field.
class KeyHash {
 public:
  // Hashes the raw bytes, so it suits only types without padding, whose stray bytes could make
  // equal values differ.
  template <class T>
  void add(const T& value) {
    addBytes(&value, sizeof value);
  }
  void addBytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t k = 0; k < size; ++k) {
      hash_ ^= p[k];
      hash_ *= 1099511628211ull;
    }
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 1469598103934665603ull;
};

// An empty side is left out, so that damage starting at {0, 0, 0, 0} does not stretch to the
// screen's origin: joined with {50, 60, 10, 10} it gives just that.
SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

struct Span {
  float x0, y0, x1, y1;
};

// The part of an operation's area within its clip; empty when x0 >= x1 or y0 >= y1.
Span shownPart(const DrawOp& op) {
  return {std::max(op.area.x, static_cast<float>(op.clip.x)),
          std::max(op.area.y, static_cast<float>(op.clip.y)),
          std::min(op.area.x + op.area.w, static_cast<float>(op.clip.x + op.clip.w)),
          std::min(op.area.y + op.area.h, static_cast<float>(op.clip.y + op.clip.h))};
}

bool inside(const Span& inner, const Span& outer) {
  return outer.x0 <= inner.x0 && inner.x1 <= outer.x1 && outer.y0 <= inner.y0 &&
         inner.y1 <= outer.y1;
}

}  // namespace

std::vector<bool> hiddenOps(const std::vector<DrawOp>& ops) {
  std::vector<bool> hidden(ops.size(), false);
  std::vector<Span> over;  // the opaque parts drawn after the operation looked at
  // Runs from the last operation to the first, so `over` holds only what is drawn later. One cover
  // must contain the part by itself; two that cover it together do not count.
  for (size_t k = ops.size(); k-- > 0;) {
    const DrawOp& op = ops[k];
    const Span part = shownPart(op);
    if (part.x0 >= part.x1 || part.y0 >= part.y1) continue;
    hidden[k] =
        std::any_of(over.begin(), over.end(), [&part](const Span& o) { return inside(part, o); });
    // A hidden cover adds nothing: whatever lies inside it also lies inside the one that hides it.
    if (op.opaque && !hidden[k]) over.push_back(part);
  }
  return hidden;
}

SDL_Rect meet(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

OpPrint printOf(const DrawOp& op) {
  KeyHash h;
  h.add(op.kind);
  h.add(op.clip);
  h.add(op.area);
  h.add(op.color);
  h.add(op.textureSerial);
  h.add(op.flip);
  if (op.kind == DrawOp::Kind::Mesh) {
    h.addBytes(op.mesh.vertices.data(), op.mesh.vertices.size() * sizeof(SDL_Vertex));
    h.addBytes(op.mesh.indices.data(), op.mesh.indices.size() * sizeof(int));
  }
  // Rounded out, with a pixel to spare for linear filtering at the edges.
  const int x0 = static_cast<int>(std::floor(op.area.x)) - 1;
  const int y0 = static_cast<int>(std::floor(op.area.y)) - 1;
  const int x1 = static_cast<int>(std::ceil(op.area.x + op.area.w)) + 1;
  const int y1 = static_cast<int>(std::ceil(op.area.y + op.area.h)) + 1;
  // With x 10.3 and width 5 the columns run from 9 to 17, so the rectangle is 8 wide before the
  // clip cuts it.
  return {h.value(), meet(op.clip, {x0, y0, x1 - x0, y1 - y0})};
}

std::optional<SDL_Rect> damageBetween(const std::vector<OpPrint>& before,
                                      const std::vector<OpPrint>& after, const SDL_Rect& screen) {
  std::unordered_map<uint64_t, int> inAfter, inBefore;
  for (const OpPrint& p : after) ++inAfter[p.key];
  for (const OpPrint& p : before) ++inBefore[p.key];
  SDL_Rect damage{0, 0, 0, 0};
  // The keys of `frame` that the other frame also has, in order; the others add to the damage.
  auto kept = [&damage](const std::vector<OpPrint>& frame,
                        std::unordered_map<uint64_t, int>& other) {
    std::vector<uint64_t> keys;
    for (const OpPrint& p : frame) {
      // A key the other frame lacks is created here with a count of 0 and so falls to the damage.
      int& left = other[p.key];
      if (left > 0) {
        // Each match uses up one partner: a key found twice before and once after leaves the
        // second one as damage.
        --left;
        keys.push_back(p.key);
      } else {
        damage = unite(damage, p.touched);
      }
    }
    return keys;
  };
  const std::vector<uint64_t> keptBefore = kept(before, inAfter);
  const std::vector<uint64_t> keptAfter = kept(after, inBefore);
  // Overlapping operations that swap places change the picture without leaving any unmatched. A, B
  // followed by B, A would otherwise give empty damage.
  if (keptBefore != keptAfter) return std::nullopt;
  return meet(damage, screen);
}

}  // namespace drn
