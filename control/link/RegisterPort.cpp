/*
 * Runs the ECP, EPP and FIFO transfers as sequences of control changes, each answered by a status
 * bit within a time limit. Control writes go through a copy held by the object, so two live
 * objects on one port can overwrite each other's bits. Transfers stop at the first missed answer
 * and return the bytes known to have moved.
 */
#include "RegisterPort.h"

#include <algorithm>

namespace plyrlink {

void RegisterPort::setControl(uint8_t value) {
  control_ = value;
  regs_.setControl(value);
}

void RegisterPort::setEcrMode(uint8_t mode) {
  // Only the top three mode bits are replaced: 0x15 switched to mode 0x60 becomes 0x75.
  regs_.setEcr(static_cast<uint8_t>((regs_.ecr() & ~reg::kEcrModeMask) | mode));
}

bool RegisterPort::waitStatus(uint8_t bit, bool set, uint32_t timeoutMs) {
  // The bit is tested before the clock, so a limit of 0 still gets one look. Unsigned subtraction
  // keeps the elapsed time right when the millisecond counter wraps.
  uint32_t start = clock_.nowMs();
  for (;;) {
    if (((regs_.status() & bit) != 0) == set) return true;
    if (clock_.nowMs() - start >= timeoutMs) return false;
  }
}

bool RegisterPort::waitEcr(uint8_t bit, bool set, uint32_t timeoutMs) {
  uint32_t start = clock_.nowMs();
  for (;;) {
    if (((regs_.ecr() & bit) != 0) == set) return true;
    if (clock_.nowMs() - start >= timeoutMs) return false;
  }
}

size_t RegisterPort::ecpWrite(const uint8_t* data, size_t length, const Deadline& budget) {
  clearBits(reg::kStrobe);
  setBits(reg::kAutoFd);
  if (!waitStatusSet(reg::kBusy, budget.left())) return 0;
  size_t done = 0;
  for (; done < length; ++done) {
    regs_.setData(data[done]);
    setBits(reg::kStrobe);
    // Without this answer the byte is not counted, so a caller resuming at the returned count
    // sends it again.
    if (!waitStatusClear(reg::kBusy, budget.left())) break;
    clearBits(reg::kStrobe);
    if (!waitStatusSet(reg::kBusy, budget.left())) {
      ++done;  // the player took the byte; only its release was late
      break;
    }
  }
  return done;
}

size_t RegisterPort::ecpRead(uint8_t* buffer, size_t length, const Deadline& budget) {
  setBits(reg::kAutoFd);
  size_t done = 0;
  for (; done < length; ++done) {
    if (!waitStatusClear(reg::kAck, budget.left())) break;
    clearBits(reg::kAutoFd);
    // The data is read only after kAck is set again; a timeout here leaves the byte uncounted.
    if (!waitStatusSet(reg::kAck, budget.left())) break;
    buffer[done] = regs_.data();
    setBits(reg::kAutoFd);
  }
  return done;
}

size_t RegisterPort::fifoWrite(const uint8_t* data, size_t words, const PortResources& res,
                               uint32_t timeoutMs) {
  const size_t word = res.wordSize;
  // A depth of at least 1 keeps each block non-empty, so the loop advances.
  const size_t depth = std::max<uint32_t>(res.fifoDepth, 1);
  if (!waitStatusSet(reg::kBusy, timeoutMs)) return 0;
  size_t sent = 0;
  size_t lastBlock = 0;
  while (sent < words) {
    if (!waitEcr(reg::kEcrFifoEmpty, true, timeoutMs)) return sent * word;
    lastBlock = std::min(words - sent, depth);
    regs_.fifoWrite(data + sent * word, lastBlock);
    sent += lastBlock;
  }
  // If the FIFO does not drain, the last block is not counted: 10 two-byte words at depth 4 go as
  // 4, 4 and 2, and 16 bytes are reported.
  if (!waitEcr(reg::kEcrFifoEmpty, true, timeoutMs)) return (sent - lastBlock) * word;
  waitStatusSet(reg::kBusy, timeoutMs);
  return sent * word;
}

size_t RegisterPort::fifoRead(uint8_t* buffer, size_t words, const PortResources& res,
                              uint32_t timeoutMs) {
  const size_t word = res.wordSize;
  size_t got = 0;
  for (; got < words; ++got) {
    if (!waitEcr(reg::kEcrFifoEmpty, false, timeoutMs)) break;
    // A cleared kSelect ends the read early, keeping the words already fetched.
    if (!(regs_.status() & reg::kSelect)) break;
    regs_.fifoRead(buffer + got * word);
  }
  return got * word;
}

size_t RegisterPort::eppWrite(const uint8_t* data, size_t length, const Deadline& budget) {
  if (!waitStatusSet(reg::kBusy, budget.left())) return 0;
  size_t done = 0;
  for (; done < length; ++done) {
    setBits(reg::kStrobe);
    regs_.setData(data[done]);
    setBits(reg::kAutoFd);
    if (!waitStatusClear(reg::kBusy, budget.left())) break;
    clearBits(reg::kAutoFd);
    // The result is kept so that kStrobe is cleared even when the release is late; the byte was
    // already taken and counts.
    bool released = waitStatusSet(reg::kBusy, budget.left());
    clearBits(reg::kStrobe);
    if (!released) {
      ++done;
      break;
    }
  }
  return done;
}

size_t RegisterPort::eppRead(uint8_t* buffer, size_t length, const Deadline& budget) {
  if (!waitStatusSet(reg::kBusy, budget.left())) return 0;
  size_t done = 0;
  for (; done < length; ++done) {
    setBits(reg::kAutoFd);
    if (!waitStatusClear(reg::kBusy, budget.left())) break;
    clearBits(reg::kAutoFd);
    buffer[done] = regs_.data();
    if (!waitStatusSet(reg::kBusy, budget.left())) {
      // The byte is already in the buffer, so it counts although the release was late.
      ++done;
      break;
    }
  }
  return done;
}

}  // namespace plyrlink
