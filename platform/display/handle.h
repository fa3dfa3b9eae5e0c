#pragma once
// A weak reference to something owned elsewhere: reads as null once the owner lets it go.
#include <memory>

namespace drn {

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::weak_ptr<void> token, T* ptr) : token_(std::move(token)), ptr_(ptr) {}
  T* get() const { return token_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  template <class U>
  Handle<U> as() const {
    return Handle<U>(token_, dynamic_cast<U*>(get()));
  }
  void reset() { *this = Handle(); }

 private:
  std::weak_ptr<void> token_;
  T* ptr_ = nullptr;
};

}  // namespace drn
