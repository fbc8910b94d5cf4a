#pragma once
// MPEG audio decoding for the player's ".VOC" recordings, on libmpg123, offered as the three
// calls the conversion relies on: prepare, read the stream's format, decode one frame at a time
// from a window of input bytes.

#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

namespace plyrlink {

class Mp3Decoder {
 public:
  static constexpr size_t kOutputBytes = 10240;
  static constexpr int kFrameDecoded = 0;
  static constexpr int kNeedMoreInput = -1;
  static constexpr int kEndOfStream = 1;

  Mp3Decoder() = default;
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  // Prepares a decoder for one stream; false when the library cannot give one.
  bool init();

  // The sample rate and channel count of the first frame in data; false when data holds none.
  bool frameInfo(const uint8_t* data, size_t length, uint32_t& sampleRate, int& channels);

  // Decodes the next frame. input holds available bytes beginning with the first byte not yet
  // consumed. kFrameDecoded: pcmBytes of 16-bit little-endian samples in output (kOutputBytes
  // long), consumed bytes of input used up, channels of the frame. kNeedMoreInput: no whole frame
  // in input, nothing consumed. Anything else: the stream ends or cannot be decoded.
  int decodeFrame(const uint8_t* input, size_t available, uint8_t* output, size_t& pcmBytes,
                  size_t& consumed, int& channels);

 private:
  mpg123_handle_struct* handle_ = nullptr;
  // Leading bytes of the next input that the library has already been given.
  size_t held_ = 0;
  int channels_ = 0;
};

}  // namespace plyrlink
