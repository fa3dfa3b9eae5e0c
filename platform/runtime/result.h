#pragma once
// What can fail returns this: a value, or an error with a kind and a message. A caller learns of
// a failure from the result, never from the log.
#include <string>
#include <utility>
#include <variant>

namespace drn {

enum class ErrorKind {
  Invalid,    // the input is refused: a malformed setting, a name that is not a plain file name
  System,     // the system refused: a file that cannot be read, written or made
  Network,    // no answer, or the transfer failed
  Refused,    // the peer answered, with an error status or a body past its bound
  Malformed,  // an answer or a file that is not what it should be
};

struct Error {
  ErrorKind kind = ErrorKind::System;
  std::string message;
};

// The value of a result that has nothing else to say.
struct Done {};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }
  ErrorKind kind() const { return error().kind; }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> v_;
};

}  // namespace drn
