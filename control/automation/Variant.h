#pragma once
// The value type of the automation boundary: what a container passes to the control's members and
// gets back, and what events carry. Strings are UTF-8 here; the control converts names on the
// player to and from the player code page itself.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plyrlink {

// The numbers are ours and are the same at the C ABI (plyrlink.h).
enum class VarType : int32_t {
  Empty = 0,
  I2 = 1,
  I4 = 2,
  Bool = 3,
  R8 = 4,
  String = 5,
  ByteArray = 6,
};

// One dimension of an array: its lower bound and its number of elements.
struct ArrayBound {
  int32_t lowerBound = 0;
  uint32_t elements = 0;
  bool operator==(const ArrayBound&) const = default;
};

// An array of unsigned bytes with one or more dimensions; data holds every element.
struct ByteArray {
  std::vector<ArrayBound> bounds;
  std::vector<uint8_t> data;
  bool operator==(const ByteArray&) const = default;
};

class Variant {
 public:
  Variant() = default;
  static Variant i2(int16_t value);
  static Variant i4(int32_t value);
  static Variant boolean(bool value);
  static Variant r8(double value);
  static Variant string(std::string utf8);
  static Variant bytes(ByteArray array);
  // A one-dimensional byte array with lower bound 0.
  static Variant bytes(std::vector<uint8_t> data);

  VarType type() const { return static_cast<VarType>(value_.index()); }
  bool empty() const { return type() == VarType::Empty; }
  // By reference: the callee writes its output into this variant.
  bool byRef() const { return byRef_; }
  Variant& setByRef(bool on = true) {
    byRef_ = on;
    return *this;
  }

  // The value as the type asks; numbers convert among themselves, nothing else converts.
  // Empty when the value does not fit the type.
  std::optional<Variant> convertedTo(VarType type) const;

  // The stored value of a variant of that type (0, false or empty for any other type).
  int16_t asI2() const;
  int32_t asI4() const;
  bool asBool() const;
  double asR8() const;
  const std::string& asString() const;
  const ByteArray* asBytes() const;

  // Replaces the value and keeps the by-reference mark (for outputs).
  void assign(const Variant& value);

  bool operator==(const Variant& other) const { return value_ == other.value_; }

 private:
  template <typename T>
  static Variant holding(T value) {
    Variant v;
    v.value_ = std::move(value);
    return v;
  }

  std::variant<std::monostate, int16_t, int32_t, bool, double, std::string, ByteArray> value_;
  bool byRef_ = false;
};

}  // namespace plyrlink
