#pragma once
// Command frames: '#', a 16-bit big-endian length counted from ':' through '.', ':', the
// command bytes and parameters, '.'.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace plyrlink {

constexpr uint8_t kFrameStart = '#';
constexpr uint8_t kFrameColon = ':';
constexpr uint8_t kFrameEnd = '.';
constexpr uint8_t kMemoryInternal = 'M';
constexpr uint8_t kMemoryCard = 'S';
constexpr size_t kStandardAckLength = 7;
// Asks the player for what the command before it produced: listing data, a status, a file.
constexpr uint8_t kFetchFrame[] = {kFrameStart, 0x00, 0x03, kFrameColon, 'F', kFrameEnd};

// The memory byte of a memory selector: 1 the card, 2 the internal memory.
// The player's two memories as the operations number them: the removable card and the
// internal memory.
inline constexpr int kCardMemory = 1;
inline constexpr int kInternalMemory = 2;

inline uint8_t memoryByte(int memory) {
  return memory == kCardMemory ? kMemoryCard : kMemoryInternal;
}

class Frame {
 public:
  Frame() { bytes_ = {kFrameStart, 0, 0, kFrameColon}; }
  Frame(std::initializer_list<uint8_t> command) : Frame() { add(command); }

  Frame& add(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  Frame& add(uint8_t byte) {
    bytes_.push_back(byte);
    return *this;
  }
  Frame& add(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  Frame& addBe16(uint16_t v) {
    return add({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  Frame& addBe32(uint32_t v) {
    addBe16(static_cast<uint16_t>(v >> 16));
    return addBe16(static_cast<uint16_t>(v));
  }

  // The finished frame with its length filled in.
  const std::vector<uint8_t>& bytes() {
    if (!closed_) {
      bytes_.push_back(kFrameEnd);
      const size_t len = bytes_.size() - 3;
      bytes_[1] = static_cast<uint8_t>(len >> 8);
      bytes_[2] = static_cast<uint8_t>(len);
      closed_ = true;
    }
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  bool closed_ = false;
};

// A reply whose header is in place: '#' first and ':' fourth.
inline bool hasReplyHeader(const uint8_t* reply, size_t length) {
  return length >= 4 && reply[0] == kFrameStart && reply[3] == kFrameColon;
}

// A standard acknowledgement: header in place and STATUS (byte 5) zero.
inline bool isStandardAck(const uint8_t* reply, size_t length) {
  return length >= kStandardAckLength && hasReplyHeader(reply, length) && reply[5] == 0;
}

}  // namespace plyrlink
