#pragma once
// WAV files made from the player's voice recordings: the name they are written under, the
// formats of SC4 recordings and the headers of both kinds of WAV file.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace plyrlink {

// The WAV file a conversion writes for target: the file name up to its last '.' (all of it when
// it has none) followed by ".WAV", upper-cased. Only the file name changes; on Linux the folders
// of the path are case-sensitive and stay as they are.
std::string waveFileFor(const std::string& target);

// One of the formats an SC4 recording can have, told by the three bytes at which its data begins.
struct Sc4Format {
  std::array<uint8_t, 3> pattern;
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t bytesPerSecond;
  uint16_t extraWord;
};

// The seven formats, in the order they are tried at each place of a file.
std::span<const Sc4Format> sc4Formats();

inline constexpr size_t kSc4WaveHeaderBytes = 48;
inline constexpr size_t kPcmWaveHeaderBytes = 44;
// The largest data a RIFF file can announce after a header of either kind.
inline constexpr uint32_t kMaxWaveDataBytes = 0xFFFFFFFFu - 40;

// The header before dataBytes of recorded data in format 0x0350.
std::array<uint8_t, kSc4WaveHeaderBytes> sc4WaveHeader(const Sc4Format& format, uint32_t dataBytes);

// The header before dataBytes of 16-bit PCM.
std::array<uint8_t, kPcmWaveHeaderBytes> pcmWaveHeader(uint32_t dataBytes, uint16_t channels,
                                                       uint32_t sampleRate);

}  // namespace plyrlink
