/*
 * Turns a listing field into display text, formatting a number only when asked.
 */
#include "context/app_state.h"

namespace drn {

std::string FieldValue::shown() const {
  return isNumber ? json::numberText(number) : text;
}

}  // namespace drn
