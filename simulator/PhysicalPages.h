#pragma once
// The raw pages of the player's flash as the block commands see them: 512 data bytes and 16
// spare bytes each, addressed by physical number. Pages never written read as erased flash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace plyrsim {

enum class Memory;

class PhysicalPages {
 public:
  static constexpr std::size_t kPageBytes = 528;
  static constexpr std::size_t kDataBytes = 512;
  using Page = std::array<uint8_t, kPageBytes>;

  // The page as it stands; all 0xFF when never written.
  Page read(Memory which, uint32_t number) const;
  void write(Memory which, uint32_t number, const Page& page);
  // Every page of the memory back to erased flash, as a format leaves it.
  void erase(Memory which);
  // How many pages have been written, for tests.
  std::size_t written() const { return pages_.size(); }

 private:
  std::map<std::pair<int, uint32_t>, Page> pages_;
};

}  // namespace plyrsim
