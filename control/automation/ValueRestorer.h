#pragma once
// Sets a flag for the length of a scope and gives it back on every way out.

#include <utility>

namespace plyrlink {

template <typename T>
class ValueRestorer {
 public:
  // During the scope the value is during; afterwards what it was before.
  ValueRestorer(T& value, T during) : value_(value), after_(value) { value_ = std::move(during); }
  // During the scope the value is during; afterwards after.
  ValueRestorer(T& value, T during, T after) : value_(value), after_(std::move(after)) {
    value_ = std::move(during);
  }
  ~ValueRestorer() { value_ = std::move(after_); }
  ValueRestorer(const ValueRestorer&) = delete;
  ValueRestorer& operator=(const ValueRestorer&) = delete;

 private:
  T& value_;
  T after_;
};

}  // namespace plyrlink
