#pragma once
// Small helpers for the simulator's own tests: a virtual clock and hand-built frames.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "SimApi.h"

namespace plyrsim::test {

using Bytes = std::vector<uint8_t>;

struct VirtualClock {
  uint32_t ms = 1000;
  TimeSource source() {
    return [this] { return ms; };
  }
};

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// '#', LEN high, LEN low, ':', body, '.'
inline Bytes frame(const Bytes& body) {
  const size_t len = body.size() + 2;
  Bytes out = {'#', static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF), ':'};
  out.insert(out.end(), body.begin(), body.end());
  out.push_back('.');
  return out;
}

inline Bytes frame(std::initializer_list<uint8_t> body) { return frame(Bytes(body)); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes drain(Player& player) {
  Bytes out(player.available());
  out.resize(player.send(out.data(), out.size()));
  return out;
}

inline void feed(Player& player, const Bytes& bytes) { player.receive(bytes.data(), bytes.size()); }

// The 37-byte identify reply a profile should produce.
inline Bytes identifyReply(const std::string& version, const std::string& date,
                           const std::string& model) {
  auto pad = [](std::string text, size_t n) {
    text.resize(n, ' ');
    return text;
  };
  return bytesOf(std::string("#\x00\x22:", 4) + pad(version, 11) + pad(date, 8) + pad(model, 13) +
                 ".");
}

}  // namespace plyrsim::test
