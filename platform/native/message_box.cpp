/*
 * Shows an SDL error dialog without a parent window, turning SDL's zero-for-success into true.
 */
#include "platform/native/message_box.h"

#include <SDL.h>

namespace drn {

bool showErrorMessageBox(const std::string& title, const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) ==
         0;
}

}  // namespace drn
