// Failures are values: every fallible operation of the host returns a Result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace jabberden {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that yields nothing.
struct Unit {};
using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }
inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace jabberden
