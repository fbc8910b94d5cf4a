/*
 * Decodes an MPEG audio stream one frame at a time from a window of bytes the caller keeps, hiding
 * libmpg123's own input buffer. init must succeed before decodeFrame can deliver anything, and
 * calling it again starts a new stream. The two buffers are kept in step by held_, so a byte the
 * caller presents again is not fed twice.
 */
#include "Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace plyrlink {

namespace {

// A feed-mode handle that puts out 16-bit samples at the stream's own rate and channel count,
// every frame as it stands (no gapless trimming: the player's recordings carry no such data).
mpg123_handle* newFeedHandle() {
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  if (!handle) return nullptr;
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  // The list of accepted formats is emptied first, so the loop below leaves 16-bit as the sole
  // encoding while admitting each rate the library supports.
  bool ok = mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
            mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
            mpg123_format_none(handle) == MPG123_OK;
  for (size_t i = 0; ok && i < rateCount; ++i) {
    ok = mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) ==
         MPG123_OK;
  }
  if (ok && mpg123_open_feed(handle) == MPG123_OK) return handle;
  mpg123_delete(handle);
  return nullptr;
}

void toLittleEndian(uint8_t* samples, size_t bytes) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(samples[i], samples[i + 1]);
  }
}

}  // namespace

Mp3Decoder::~Mp3Decoder() {
  if (handle_) mpg123_delete(handle_);
}

bool Mp3Decoder::init() {
  mpg123_init();
  if (handle_) mpg123_delete(handle_);
  handle_ = newFeedHandle();
  // A fresh handle has seen no input; a count left from the previous stream would make decodeFrame
  // skip the first bytes of this one.
  held_ = 0;
  channels_ = 0;
  return handle_ != nullptr;
}

bool Mp3Decoder::frameInfo(const uint8_t* data, size_t length, uint32_t& sampleRate,
                           int& channels) {
  // A handle of its own, so the stream's decoder starts from the first byte.
  mpg123_handle* probe = newFeedHandle();
  if (!probe) return false;
  bool found = false;
  if (mpg123_feed(probe, data, length) == MPG123_OK) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    // The library reports a new format once it has parsed the first frame header, before handing
    // out samples, so any other result means no usable frame was found.
    if (mpg123_decode_frame(probe, &frame, &audio, &bytes) == MPG123_NEW_FORMAT) {
      long rate = 0;
      int count = 0;
      int encoding = 0;
      found = mpg123_getformat(probe, &rate, &count, &encoding) == MPG123_OK && rate > 0;
      sampleRate = static_cast<uint32_t>(rate);
      channels = count;
    }
  }
  mpg123_delete(probe);
  return found;
}

int Mp3Decoder::decodeFrame(const uint8_t* input, size_t available, uint8_t* output,
                            size_t& pcmBytes, size_t& consumed, int& channels) {
  pcmBytes = 0;
  consumed = 0;
  // The library keeps what it has been given; only the bytes it has not seen are fed.
  if (!handle_ || available < held_) return kEndOfStream;
  // With 1000 bytes held and a window of 1500, just the 500 bytes from offset 1000 are fed.
  if (available > held_) {
    if (mpg123_feed(handle_, input + held_, available - held_) != MPG123_OK) return kEndOfStream;
    held_ = available;
  }
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg123_decode_frame(handle_, &frame, &audio, &bytes);
    // This result carries no samples. The channel count is kept in the object because later frames
    // of the same format do not announce it again.
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int encoding = 0;
      mpg123_getformat(handle_, &rate, &channels_, &encoding);
      continue;
    }
    if (result == MPG123_NEED_MORE) return kNeedMoreInput;
    if (result != MPG123_OK || bytes > kOutputBytes) return kEndOfStream;
    long unused = 0;
    double fill = 0;
    if (mpg123_getstate(handle_, MPG123_BUFFERFILL, &unused, &fill) != MPG123_OK ||
        fill > static_cast<double>(held_))
      return kEndOfStream;
    // The fill is what the library holds but has not used. With 1500 held and 1083 left, 417 bytes
    // are consumed, and the next window must begin with those 1083. The check above keeps this
    // subtraction from wrapping.
    consumed = held_ - static_cast<size_t>(fill);
    held_ = static_cast<size_t>(fill);
    // audio points into the library's own memory, which the next decode call may overwrite, hence
    // the copy.
    std::memcpy(output, audio, bytes);
    toLittleEndian(output, bytes);
    pcmBytes = bytes;
    channels = channels_;
    return kFrameDecoded;
  }
}

}  // namespace plyrlink
