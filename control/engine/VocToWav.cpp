// ".VOC" voice recordings, which hold MPEG audio, decoded into 16-bit PCM WAV files.

#include <algorithm>
#include <cstring>

#include "Mp3Decoder.h"
#include "PlayerEngine.h"
#include "VoiceWave.h"
#include "platform/FileHandle.h"
#include "platform/TempFile.h"

namespace plyrlink {

namespace {
constexpr size_t kInputWindow = 4096;
}

int PlayerEngine::base_ConvertVOCToWAV(const std::string& source, const std::string& target) {
  Mp3Decoder decoder;
  if (!decoder.init()) return 0;
  FileHandle in = FileHandle::openForReading(source);
  if (!in.isOpen()) return 0;

  uint8_t window[kInputWindow];
  const ssize_t first = in.read(window, sizeof window);
  if (first < 0) return 0;
  uint32_t sampleRate = 0;
  int channels = 0;
  if (!decoder.frameInfo(window, static_cast<size_t>(first), sampleRate, channels)) return 0;
  // The WAV file replaces a file of its name only when complete; the source may be that file.
  TempFile wave = TempFile::besideTarget(waveFileFor(target));
  if (!wave.isOpen()) return 0;
  FileHandle& out = wave.file();

  const uint8_t reserved[kPcmWaveHeaderBytes] = {};
  if (!out.writeAll(reserved, sizeof reserved)) return 0;
  // Only the bytes read so far are valid: after a short read at the end of the file the rest of
  // the window holds older bytes, which must not reach the decoder.
  size_t valid = static_cast<size_t>(first);
  size_t used = 0;
  uint32_t pcmTotal = 0;
  uint8_t pcm[Mp3Decoder::kOutputBytes];
  for (;;) {
    size_t pcmBytes = 0;
    size_t consumed = 0;
    int frameChannels = 0;
    const int result =
        decoder.decodeFrame(window + used, valid - used, pcm, pcmBytes, consumed, frameChannels);
    if (result == Mp3Decoder::kFrameDecoded) {
      used += std::min(consumed, valid - used);
      if (pcmBytes > kMaxWaveDataBytes - pcmTotal) break;  // the most a WAV file can hold
      if (!out.writeAll(pcm, pcmBytes)) return 0;
      pcmTotal += static_cast<uint32_t>(pcmBytes);
      channels = frameChannels;
    } else if (result == Mp3Decoder::kNeedMoreInput) {
      std::memmove(window, window + used, valid - used);
      valid -= used;
      used = 0;
      const ssize_t more = in.read(window + valid, sizeof window - valid);
      if (more < 0) return 0;
      if (more == 0) break;
      valid += static_cast<size_t>(more);
    } else {
      break;
    }
  }

  const std::vector<uint8_t> header = base_MakeWaveHeader(pcmTotal, channels, sampleRate);
  if (!out.writeAllAt(header.data(), header.size(), 0)) return 0;
  return wave.commit() ? 1 : 0;
}

}  // namespace plyrlink
