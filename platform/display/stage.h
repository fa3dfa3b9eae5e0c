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

  // Held by the renderer while it walks the tree. No handler may run and no child may come or go
  // inside that walk, and builds with assertions check it (`inDrawWalk`).
  class DrawWalk {
   public:
    explicit DrawWalk(Stage& stage) : stage_(stage) { ++stage_.drawWalks_; }
    ~DrawWalk() { --stage_.drawWalks_; }
    DrawWalk(const DrawWalk&) = delete;
    DrawWalk& operator=(const DrawWalk&) = delete;

   private:
    Stage& stage_;
  };
  bool inDrawWalk() const { return drawWalks_ > 0; }

  // Called by DisplayObject::removeSelf.
  void bury(std::unique_ptr<DisplayObject> object);
  // Frees what was removed. Called between dispatches, never from inside one.
  void collect();

 private:
  bool dirty_ = true;
  int drawWalks_ = 0;
  Color background_ = colors::black;
  std::vector<std::unique_ptr<DisplayObject>> graveyard_;
};

}  // namespace drn
