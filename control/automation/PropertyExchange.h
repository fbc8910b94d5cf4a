#pragma once
// Saving and loading the persisted properties: one ordered walk over them, run against a binary
// block, a property bag or the defaults.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Variant.h"

namespace plyrlink {

class CTunelinkCtrl;

// One step of the walk per property: a writer reads the value, a reader or the reset sets it.
class PropertyExchange {
 public:
  virtual ~PropertyExchange() = default;
  virtual void exchangeLong(std::string_view name, int32_t& value, int32_t fallback) = 0;
  virtual void exchangeBool(std::string_view name, bool& value, bool fallback) = 0;
  // Texts are bytes of the player code page.
  virtual void exchangeText(std::string_view name, std::string& value,
                            const std::string& fallback) = 0;
};

inline constexpr int32_t kPropertyBlockVersion = 65536;  // 1.0

// The persisted properties in their fixed order, header first.
void walkPersistedProperties(CTunelinkCtrl& ctrl, PropertyExchange& exchange);

// Every property at its default.
class DefaultsExchange final : public PropertyExchange {
 public:
  void exchangeLong(std::string_view, int32_t& value, int32_t fallback) override;
  void exchangeBool(std::string_view, bool& value, bool fallback) override;
  void exchangeText(std::string_view, std::string& value, const std::string& fallback) override;
};

// The little-endian block a container keeps in its stream.
class BlockWriter final : public PropertyExchange {
 public:
  void exchangeLong(std::string_view, int32_t& value, int32_t) override;
  void exchangeBool(std::string_view, bool& value, bool) override;
  void exchangeText(std::string_view, std::string& value, const std::string&) override;
  const std::vector<uint8_t>& block() const { return block_; }

 private:
  std::vector<uint8_t> block_;
};

// Reads a block; once it runs short or has another version, the rest take their defaults.
class BlockReader final : public PropertyExchange {
 public:
  explicit BlockReader(std::span<const uint8_t> block) : block_(block) {}
  void exchangeLong(std::string_view name, int32_t& value, int32_t fallback) override;
  void exchangeBool(std::string_view, bool& value, bool fallback) override;
  void exchangeText(std::string_view, std::string& value, const std::string& fallback) override;
  bool whole() const { return whole_; }

 private:
  bool take(size_t bytes);
  std::span<const uint8_t> block_;
  size_t at_ = 0;
  bool whole_ = true;
};

// A container that stores properties by name.
class PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  virtual std::optional<Variant> read(std::string_view name) const = 0;
  virtual void write(std::string_view name, const Variant& value) = 0;
};

class MemoryPropertyBag final : public PropertyBag {
 public:
  std::optional<Variant> read(std::string_view name) const override;
  void write(std::string_view name, const Variant& value) override;
  const std::map<std::string, Variant, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, Variant, std::less<>> values_;
};

// By name; texts are UTF-8 in the bag. A missing or unusable value takes its default.
class BagWriter final : public PropertyExchange {
 public:
  explicit BagWriter(PropertyBag& bag) : bag_(bag) {}
  void exchangeLong(std::string_view name, int32_t& value, int32_t) override;
  void exchangeBool(std::string_view name, bool& value, bool) override;
  void exchangeText(std::string_view name, std::string& value, const std::string&) override;

 private:
  PropertyBag& bag_;
};

class BagReader final : public PropertyExchange {
 public:
  explicit BagReader(const PropertyBag& bag) : bag_(bag) {}
  void exchangeLong(std::string_view name, int32_t& value, int32_t fallback) override;
  void exchangeBool(std::string_view name, bool& value, bool fallback) override;
  void exchangeText(std::string_view name, std::string& value,
                    const std::string& fallback) override;

 private:
  const PropertyBag& bag_;
};

}  // namespace plyrlink
