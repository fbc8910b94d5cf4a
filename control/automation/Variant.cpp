/*
 * Builds, reads and converts the tagged values that cross the automation boundary. The factories
 * store their argument through holding, and the alternative then in use is the type. A reader
 * asked for a type it cannot supply gives a neutral value or null instead of throwing, while
 * convertedTo gives nullopt for what cannot be represented.
 */
#include "Variant.h"

#include <cmath>
#include <limits>
#include <utility>

namespace plyrlink {

namespace {
bool isNumber(VarType t) {
  return t == VarType::I2 || t == VarType::I4 || t == VarType::Bool || t == VarType::R8;
}

template <typename T>
bool fits(double value) {
  return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// Static, because asString hands out a reference that must outlive the call.
const std::string& emptyText() {
  static const std::string empty;
  return empty;
}
}  // namespace

Variant Variant::i2(int16_t value) { return holding(value); }
Variant Variant::i4(int32_t value) { return holding(value); }
Variant Variant::boolean(bool value) { return holding(value); }
Variant Variant::r8(double value) { return holding(value); }
Variant Variant::string(std::string utf8) { return holding(std::move(utf8)); }
Variant Variant::bytes(ByteArray array) { return holding(std::move(array)); }

Variant Variant::bytes(std::vector<uint8_t> data) {
  ByteArray array;
  // Measured before the move below empties data; three bytes give the bound {0, 3}.
  array.bounds.push_back({0, static_cast<uint32_t>(data.size())});
  array.data = std::move(data);
  return bytes(std::move(array));
}

// A request for the same type copies the by-reference mark too; a converted result comes without
// it.
std::optional<Variant> Variant::convertedTo(VarType target) const {
  if (type() == target) return *this;
  if (!isNumber(type()) || !isNumber(target)) return std::nullopt;
  const double number = asR8();
  switch (target) {
    case VarType::I2:
      // Rounding comes before the range test, with halves away from zero: 32767.4 becomes 32767
      // and fits, 32767.5 becomes 32768 and gives nullopt. NaN fails the comparison and gives
      // nullopt as well.
      if (!fits<int16_t>(std::round(number))) return std::nullopt;
      return i2(static_cast<int16_t>(std::round(number)));
    case VarType::I4:
      if (!fits<int32_t>(std::round(number))) return std::nullopt;
      return i4(static_cast<int32_t>(std::round(number)));
    case VarType::Bool:
      return boolean(number != 0);
    case VarType::R8:
      return r8(number);
    default:
      return std::nullopt;
  }
}

int16_t Variant::asI2() const {
  const int16_t* v = std::get_if<int16_t>(&value_);
  return v ? *v : 0;
}

int32_t Variant::asI4() const {
  const int32_t* v = std::get_if<int32_t>(&value_);
  return v ? *v : 0;
}

bool Variant::asBool() const {
  const bool* v = std::get_if<bool>(&value_);
  return v && *v;
}

// Widens any numeric type, which convertedTo relies on; both integer types fit a double exactly.
double Variant::asR8() const {
  switch (type()) {
    case VarType::I2:
      return asI2();
    case VarType::I4:
      return asI4();
    case VarType::Bool:
      return asBool() ? 1 : 0;
    case VarType::R8:
      return std::get<double>(value_);
    default:
      return 0;
  }
}

const std::string& Variant::asString() const {
  const std::string* v = std::get_if<std::string>(&value_);
  return v ? *v : emptyText();
}

const ByteArray* Variant::asBytes() const { return std::get_if<ByteArray>(&value_); }

void Variant::assign(const Variant& value) { value_ = value.value_; }

}  // namespace plyrlink
