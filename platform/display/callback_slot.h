#pragma once
// A callback member that costs one pointer while it is empty. Display objects carry several that
// most of them never set, and a long list has hundreds of thousands of objects: a plain
// std::function would cost each of them its full size for every slot.
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace drn {

template <class Signature>
class CallbackSlot;

template <class R, class... Args>
class CallbackSlot<R(Args...)> {
 public:
  using Function = std::function<R(Args...)>;

  CallbackSlot() = default;
  CallbackSlot(std::nullptr_t) {}
  CallbackSlot(const CallbackSlot& other) : f_(copyOf(other)) {}
  CallbackSlot(CallbackSlot&&) noexcept = default;
  CallbackSlot& operator=(const CallbackSlot& other) {
    if (this != &other) f_ = copyOf(other);
    return *this;
  }
  CallbackSlot& operator=(CallbackSlot&&) noexcept = default;
  CallbackSlot& operator=(std::nullptr_t) {
    f_.reset();
    return *this;
  }
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, CallbackSlot> &&
           !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> &&
           std::constructible_from<Function, F>) CallbackSlot&
  operator=(F&& f) {
    Function fn(std::forward<F>(f));
    f_ = fn ? std::make_unique<Function>(std::move(fn)) : nullptr;
    return *this;
  }

  explicit operator bool() const { return f_ != nullptr; }
  R operator()(Args... args) const { return (*f_)(std::forward<Args>(args)...); }

 private:
  static std::unique_ptr<Function> copyOf(const CallbackSlot& other) {
    return other.f_ ? std::make_unique<Function>(*other.f_) : nullptr;
  }
  std::unique_ptr<Function> f_;
};

}  // namespace drn
