/*
 * Carries either a value or an error text, built through good or bad; whether the optional is
 * filled decides ok(), not whether the text is empty.
 */
#pragma once
// A value or the error text shown to the user.

#include <optional>
#include <string>
#include <utility>

namespace kova::library {

template <class T>
class Fallible {
 public:
  static Fallible good(T value) { return Fallible(std::move(value), {}); }
  static Fallible bad(std::string error) { return Fallible(std::nullopt, std::move(error)); }

  bool ok() const { return value_.has_value(); }
  // Call only when ok(): dereferencing an empty optional is undefined behaviour.
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Fallible(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  std::string error_;
};

}  // namespace kova::library
