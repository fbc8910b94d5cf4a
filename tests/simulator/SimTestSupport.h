#pragma once
// Small helpers for the simulator's own tests: a virtual clock and hand-built frames.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Commands.h"
#include "FatVolume.h"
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
  Bytes out;
  out.reserve(body.size() + 5);
  out = {'#', static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF), ':'};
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

inline void feed(Player& player, const Bytes& bytes, Link link) {
  player.receive(bytes.data(), bytes.size(), link);
}

// The next reply alone, as one USB transfer would carry it.
inline Bytes nextReply(Player& player, size_t atMost = 1u << 20) {
  Bytes out(std::min(player.available(), atMost));
  out.resize(player.sendReply(out.data(), out.size()));
  return out;
}

inline Bytes pattern(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return data;
}

// 2003-05-17 13:45:30 as FAT words.
inline constexpr uint16_t kDate = 0x2EB1;
inline constexpr uint16_t kTime = 0x6DAF;

// The new form of file information: short without a long name, long with one.
inline Bytes fileInfo(uint8_t memory, const std::string& name, uint32_t size,
                      const std::u16string& longName = {}) {
  Bytes body = {memory,
                0x90,
                0x17,
                0x02,
                0x20,
                kDate >> 8,
                kDate & 0xFF,
                kTime >> 8,
                kTime & 0xFF,
                static_cast<uint8_t>(size >> 24),
                static_cast<uint8_t>(size >> 16),
                static_cast<uint8_t>(size >> 8),
                static_cast<uint8_t>(size),
                30,
                0x00,
                static_cast<uint8_t>(name.size())};
  body.insert(body.end(), name.begin(), name.end());
  if (!longName.empty()) {
    body.push_back(0x00);
    body.push_back(static_cast<uint8_t>(longName.size() * 2));
    for (char16_t c : longName) {
      body.push_back(static_cast<uint8_t>(c & 0xFF));
      body.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return frame(body);
}

// File data as sectors of 512 bytes, each with its ECC (and on USB zeros to 576 bytes); the last
// sector completed with '.' and zeros.
inline Bytes eccSectors(const Bytes& data, Link link) {
  const size_t sector = link == Link::Usb ? 576 : 518;
  Bytes out;
  for (size_t at = 0; at < data.size(); at += 512) {
    Bytes s(sector, 0);
    const size_t n = std::min<size_t>(512, data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, s.begin());
    if (n < 512) s[n] = '.';
    const auto low = smartMediaEcc(s.data());
    const auto high = smartMediaEcc(s.data() + 256);
    std::copy(low.begin(), low.end(), s.begin() + 512);
    std::copy(high.begin(), high.end(), s.begin() + 515);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// A file put straight into a volume, dated kDate/kTime.
inline void putFile(FatVolume& volume, const std::string& dir, const std::string& name,
                    const Bytes& data, const std::u16string& longName = {}) {
  FatFileWriter writer;
  if (volume.createFile(dir, name, longName, kDate, kTime, writer) == FatStatus::Ok)
    writer.write(data.data(), data.size());
}

// A file's bytes as the volume holds them; empty when there is no such file.
inline Bytes fileBytes(FatVolume& volume, const std::string& dir, const std::string& name) {
  FatFileReader reader;
  if (volume.openFile(dir, name, reader) != FatStatus::Ok) return {};
  Bytes out(reader.size());
  out.resize(reader.read(out.data(), out.size()));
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
