#pragma once
// Splits the byte stream the host writes into commands: framed commands ('#', 16-bit big-endian
// length, ':', command bytes, '.') and the bare three-byte docking-station request ":Y.".

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace plyrsim {

class FrameParser {
 public:
  // Called once per complete command with its bytes as they arrived; bare is true for ":Y.".
  // Returns false when the bytes after this command are not commands (a data phase began).
  using Sink = std::function<bool(std::span<const uint8_t> command, bool bare)>;

  explicit FrameParser(Sink sink);

  // Bytes may arrive in any split; several commands may arrive together. Bytes outside a frame
  // (line noise, the zero padding of USB packets) are skipped. Returns how many bytes it took:
  // all of them, unless the sink asked to stop after a command.
  size_t feed(const uint8_t* data, size_t length);

  // Forgets a command begun and not finished.
  void reset();

  // True while a command has begun and its end has not arrived yet.
  bool midFrame() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Bare, Header, Body };

  // Each returns false when the sink asked to stop.
  bool step(uint8_t byte);
  bool finishFrame();
  // Gives up the command begun in buf_ and scans its bytes after the first one again.
  void resync();

  Sink sink_;
  State state_ = State::Idle;
  std::vector<uint8_t> buf_;
  size_t frameSize_ = 0;
  std::deque<uint8_t> replay_;
};

}  // namespace plyrsim
