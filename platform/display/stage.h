#pragma once
// The root of the display tree. It knows whether anything changed since the last frame, holds the
// background colour, and keeps removed objects until they are collected: the host's pump collects
// at the end of every turn, after the frame, and the display again before it draws, so an object
// removed by a handler lives on until that handler and every dispatch around it have returned.
#include <memory>
#include <vector>

#include "platform/display/display_object.h"

namespace drn {

class Stage : public Group {
 public:
  Stage();
  ~Stage() override;

  bool dirty() const { return dirty_; }
  void setDirty() { dirty_ = true; }
  void clearDirty() { dirty_ = false; }

  const Color& background() const { return background_; }
  void setBackground(Color c);

  // Called by DisplayObject::removeSelf.
  void bury(std::unique_ptr<DisplayObject> object);
  // Frees what was removed. Called between dispatches, never from inside one.
  void collect();

 private:
  bool dirty_ = true;
  Color background_ = colors::black;
  std::vector<std::unique_ptr<DisplayObject>> graveyard_;
};

}  // namespace drn
