// Voice recordings in SC4 form turned into WAV files, and the WAV headers of the conversions.

#include "VoiceWave.h"

#include <cstring>

#include "FileNames.h"
#include "PlayerEngine.h"
#include "link/ByteOrder.h"
#include "platform/FileHandle.h"
#include "platform/TempFile.h"

namespace plyrlink {

namespace {
constexpr size_t kCopyPiece = 16384;
constexpr uint16_t kVoiceFormatTag = 0x0350;
constexpr uint16_t kPcmFormatTag = 1;
constexpr uint16_t kVoiceBlockAlign = 30;

constexpr Sc4Format kSc4Formats[] = {
    {{0x01, 0x1B, 0x1E}, 2, 8000, 8275, 29},   {{0x01, 0x1B, 0x1D}, 1, 8000, 4137, 58},
    {{0x01, 0x1B, 0x1B}, 2, 11025, 11405, 29}, {{0x01, 0x1B, 0x1A}, 1, 11025, 5702, 58},
    {{0x02, 0xB2, 0x2B}, 2, 16000, 16551, 29}, {{0x02, 0xB2, 0x2C}, 1, 16000, 8275, 58},
    {{0x02, 0xB2, 0x2E}, 1, 32000, 16551, 58},
};

void putTag(uint8_t* p, const char (&tag)[5]) { std::memcpy(p, tag, 4); }

// The fields of a WAV format chunk up to the bits per sample.
struct WaveFormat {
  uint16_t tag;
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t bytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

// A WAV header of N bytes: RIFF, the format chunk and the data chunk's head at the end. The
// bytes of the format chunk past the bits per sample are left at 0 for the caller.
template <size_t N>
std::array<uint8_t, N> waveHeader(const WaveFormat& format, uint32_t dataBytes) {
  std::array<uint8_t, N> h{};
  putTag(&h[0], "RIFF");
  putLe32(&h[4], dataBytes + static_cast<uint32_t>(N - 8));
  putTag(&h[8], "WAVE");
  putTag(&h[12], "fmt ");
  putLe32(&h[16], static_cast<uint32_t>(N - 28));  // from the format tag to the data chunk
  putLe16(&h[20], format.tag);
  putLe16(&h[22], format.channels);
  putLe32(&h[24], format.sampleRate);
  putLe32(&h[28], format.bytesPerSecond);
  putLe16(&h[32], format.blockAlign);
  putLe16(&h[34], format.bitsPerSample);
  putTag(&h[N - 8], "data");
  putLe32(&h[N - 4], dataBytes);
  return h;
}

const Sc4Format* formatAt(const uint8_t* bytes) {
  // Every pattern begins with 0x01 or 0x02; most places are passed over on their first byte.
  if (bytes[0] != 0x01 && bytes[0] != 0x02) return nullptr;
  for (const Sc4Format& format : kSc4Formats) {
    if (std::memcmp(bytes, format.pattern.data(), 3) == 0) return &format;
  }
  return nullptr;
}

// Finds the first place of the file where a pattern stands; false when there is none.
bool findRecording(FileHandle& in, uint64_t& offset, const Sc4Format*& format) {
  uint8_t buffer[2 + kCopyPiece];
  size_t kept = 0;     // bytes carried over from the previous piece
  uint64_t start = 0;  // file offset of buffer[0]
  for (;;) {
    const ssize_t got = in.read(buffer + kept, kCopyPiece);
    if (got <= 0) return false;
    const size_t length = kept + static_cast<size_t>(got);
    for (size_t i = 0; i + 3 <= length; ++i) {
      if ((format = formatAt(buffer + i))) {
        offset = start + i;
        return true;
      }
    }
    kept = length < 2 ? length : 2;
    std::memmove(buffer, buffer + length - kept, kept);
    start += length - kept;
  }
}

bool copyBytes(FileHandle& in, FileHandle& out, uint64_t count) {
  uint8_t piece[kCopyPiece];
  while (count > 0) {
    const size_t want = count < kCopyPiece ? static_cast<size_t>(count) : kCopyPiece;
    if (in.read(piece, want) != static_cast<ssize_t>(want)) return false;
    if (!out.writeAll(piece, want)) return false;
    count -= want;
  }
  return true;
}
}  // namespace

std::string waveFileFor(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = target.substr(nameStart);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  name += ".WAV";
  UpperCaseSingleBytes(name);
  return target.substr(0, nameStart) + name;
}

std::span<const Sc4Format> sc4Formats() { return kSc4Formats; }

std::array<uint8_t, kSc4WaveHeaderBytes> sc4WaveHeader(const Sc4Format& format,
                                                       uint32_t dataBytes) {
  auto h = waveHeader<kSc4WaveHeaderBytes>({kVoiceFormatTag, format.channels, format.sampleRate,
                                            format.bytesPerSecond, kVoiceBlockAlign, 0},
                                           dataBytes);
  // Bits per sample stay 0 (not a PCM format); two bytes of format extra follow.
  putLe16(&h[36], 2);
  putLe16(&h[38], format.extraWord);
  return h;
}

std::array<uint8_t, kPcmWaveHeaderBytes> pcmWaveHeader(uint32_t dataBytes, uint16_t channels,
                                                       uint32_t sampleRate) {
  return waveHeader<kPcmWaveHeaderBytes>(
      {kPcmFormatTag, channels, sampleRate, channels * sampleRate * 2,
       static_cast<uint16_t>(channels * 2), 16},
      dataBytes);
}

std::vector<uint8_t> PlayerEngine::base_MakeWaveHeader(uint32_t dataBytes, int channels,
                                                       uint32_t sampleRate) {
  const auto header = pcmWaveHeader(dataBytes, static_cast<uint16_t>(channels), sampleRate);
  return std::vector<uint8_t>(header.begin(), header.end());
}

int PlayerEngine::base_ConvertSC4ToWAV(const std::string& source, const std::string& target) {
  FileHandle in = FileHandle::openForReading(source);
  if (!in.isOpen()) return 0;
  const int64_t size = in.size();
  uint64_t start = 0;
  const Sc4Format* format = nullptr;
  if (size < 0 || !findRecording(in, start, format)) return 0;
  const uint64_t dataBytes = static_cast<uint64_t>(size) - start;
  if (dataBytes > kMaxWaveDataBytes) return 0;
  // The WAV file replaces a file of its name only when complete; the source may be that file.
  TempFile out = TempFile::besideTarget(waveFileFor(target));
  if (!out.isOpen()) return 0;
  const auto header = sc4WaveHeader(*format, static_cast<uint32_t>(dataBytes));
  if (!out.file().writeAll(header.data(), header.size())) return 0;
  if (!in.seekTo(static_cast<int64_t>(start)) || !copyBytes(in, out.file(), dataBytes)) return 0;
  return out.commit() ? 1 : 0;
}

}  // namespace plyrlink
