/*
 * Cuts a byte stream into frames and passes each complete one to the sink, flagged true for the
 * bare three-byte ":Y." and false for one that starts with '#' and a length. State and the partial
 * frame survive between feed() calls, so a frame may arrive in pieces. A candidate that breaks the
 * format goes through resync(), which queues its bytes for another scan.
 */
#include "FrameParser.h"

#include <algorithm>
#include <utility>

namespace plyrsim {

namespace {
constexpr uint8_t kHash = '#';
constexpr uint8_t kColon = ':';
constexpr uint8_t kDot = '.';
// LEN counts ':' and '.' at least.
constexpr size_t kMinLen = 2;
constexpr size_t kHeaderSize = 3;  // '#', LEN high, LEN low
}  // namespace

FrameParser::FrameParser(Sink sink) : sink_(std::move(sink)) { buf_.reserve(256); }

// Returns early when the sink returns false: the count then excludes bytes not yet taken, while
// replay_ keeps its rest for the next call.
size_t FrameParser::feed(const uint8_t* data, size_t length) {
  size_t i = 0;
  for (;;) {
    // Queued bytes came before data in the stream and were counted when first taken, so they go
    // first and leave i alone.
    if (!replay_.empty()) {
      const uint8_t byte = replay_.front();
      replay_.pop_front();
      if (!step(byte)) return i;
      continue;
    }
    if (data == nullptr || i >= length) break;
    if (state_ == State::Idle) {
      // Padding and noise up to the next possible start are passed over in one scan.
      const uint8_t* start = std::find_if(data + i, data + length,
                                          [](uint8_t b) { return b == kHash || b == kColon; });
      i = static_cast<size_t>(start - data);
      if (i >= length) break;
    }
    if (state_ == State::Body) {
      // The body of a long frame is copied in one piece.
      const size_t take = std::min(frameSize_ - buf_.size(), length - i);
      buf_.insert(buf_.end(), data + i, data + i + take);
      i += take;
      if (buf_.size() == frameSize_ && !finishFrame()) return i;
      continue;
    }
    if (!step(data[i++])) return i;
  }
  return length;
}

bool FrameParser::step(uint8_t byte) {
  switch (state_) {
    case State::Idle:
      if (byte == kHash) {
        buf_.assign(1, byte);
        state_ = State::Header;
      } else if (byte == kColon) {
        buf_.assign(1, byte);
        state_ = State::Bare;
      }
      return true;
    case State::Bare: {
      const uint8_t expected = buf_.size() == 1 ? uint8_t{'Y'} : kDot;
      buf_.push_back(byte);
      if (byte != expected) {
        resync();
      } else if (buf_.size() == 3) {
        state_ = State::Idle;
        return sink_(std::span<const uint8_t>(buf_), true);
      }
      return true;
    }
    case State::Header:
      buf_.push_back(byte);
      if (buf_.size() == kHeaderSize) {
        const size_t len = (size_t{buf_[1]} << 8) | buf_[2];
        if (len < kMinLen) {
          resync();
          return true;
        }
        // LEN is big-endian and leaves out the header: 01 02 is 258, a frame of 261 bytes.
        frameSize_ = len + kHeaderSize;
      } else if (buf_.size() == kHeaderSize + 1) {
        if (byte != kColon) {
          resync();
          return true;
        }
        state_ = State::Body;
        if (buf_.size() == frameSize_) return finishFrame();
      }
      return true;
    case State::Body:
      buf_.push_back(byte);
      if (buf_.size() == frameSize_) return finishFrame();
      return true;
  }
  return true;
}

bool FrameParser::finishFrame() {
  if (buf_.back() != kDot) {
    resync();
    return true;
  }
  // The span points into buf_, which the next start byte overwrites.
  state_ = State::Idle;
  return sink_(std::span<const uint8_t>(buf_), false);
}

void FrameParser::reset() {
  state_ = State::Idle;
  buf_.clear();
  replay_.clear();
}

void FrameParser::resync() {
  state_ = State::Idle;
  // Dropping only the first byte guarantees progress yet finds a frame inside the failed one:
  // after ":#" the '#' is tried as a start.
  replay_.insert(replay_.begin(), buf_.begin() + 1, buf_.end());
  buf_.clear();
}

}  // namespace plyrsim
