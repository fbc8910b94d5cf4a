// The host's register steps are written out by hand here, one procedure per helper, so that the
// peripheral is checked against the procedures themselves and not against the control library.

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

using Phase = Ieee1284Peripheral::Phase;

// Written out by hand: the length 3 counts ':', 'Y' and '.'. Its six bytes make three whole words
// of 2 bytes, but one word of 4 with 2 bytes over, which the FIFO test relies on.
const Bytes kIdentify = {'#', 0x00, 0x03, ':', 'Y', '.'};
constexpr uint8_t kEcp = 0x10;
constexpr uint8_t kEpp = 0x40;
// The mode sits in the upper three bits of the ECR: 001 gives 0x20, 011 gives 0x60. Bit 0, polled
// further down, reads 1 while the FIFO is empty.
constexpr uint8_t kEcrBidirectional = 0x20;
constexpr uint8_t kEcrEcp = 0x60;
// Status reads a wait makes before it gives up; the peripheral answers within a few.
constexpr int kPolls = 8;

// The host side of the port, step by step, in register bits.
class Host {
 public:
  explicit Host(Ieee1284Peripheral& port) : port_(port) {}

  // Keeps a copy of the last value written, because set() and clear() change single bits of it and
  // the port is not asked for its control register. Every control write has to go through here, or
  // the copy goes stale.
  void put(uint8_t value) { port_.setControl(control_ = value); }
  void set(uint8_t bits) { put(static_cast<uint8_t>(control_ | bits)); }
  void clear(uint8_t bits) { put(static_cast<uint8_t>(control_ & ~bits)); }
  // Waits are counted in status reads, not in time. Reading is also what moves the peripheral's
  // answer on by one line, as ResponseLinesChangeOneAfterTheOther shows, so an extra read is not
  // neutral.
  bool waitSet(uint8_t bit) { return waitFor(bit, bit); }
  bool waitClear(uint8_t bit) { return waitFor(bit, 0); }
  bool waitEcr(uint8_t bit, bool set) {
    for (int i = 0; i < kPolls; ++i)
      if (((port_.ecr() & bit) != 0) == set) return true;
    return false;
  }
  bool selected() { return (port_.status() & 0x10) != 0; }

  // Negotiation, as the host runs it; pulse false leaves out the strobe pulse of the request.
  bool negotiate(uint8_t extensibility, bool pulse = true) {
    port_.setEcr(kEcrBidirectional);
    put(0x2C);
    // The direction bit goes off before the data is written, so that the host drives the lines
    // when the request is made.
    clear(0x20);
    port_.setData(extensibility);
    set(0x02);
    // Control is now 0x06: bit 0x02 set and 0x08 clear together make the request.
    clear(0x08);
    bool answered = false;
    // The mask covers four lines that must agree in a single read: 0x40 low and 0x20, 0x10 and
    // 0x08 high.
    for (int i = 0; i < kPolls && !answered; ++i) answered = (port_.status() & 0x78) == 0x38;
    if (!answered) return fail();
    if (pulse) {
      set(0x01);
      clear(0x01);
    }
    clear(0x02);
    // The waits are chained because the lines change one after the other; && keeps a later wait
    // from running once an earlier one has failed. Bit 0x10 is looked at after each change, as it
    // tells whether the requested mode is accepted.
    if (!(waitSet(0x80) && selected() && waitClear(0x20) && selected() && waitSet(0x40) &&
          selected()))
      return fail();
    set(0x02);
    if (!(waitSet(0x20) && selected())) return fail();
    clear(0x02);
    // EPP is ready at this point, while ECP still needs its setup into the forward phase.
    return extensibility == kEpp || toForward();
  }

  // Control runs 0x22, 0x26, 0x06. The direction bit stays on until the peripheral has raised
  // 0x20, so both sides do not drive the data lines at once. The data strobe bit 0x02 is left set.
  bool toForward() {
    port_.setEcr(kEcrBidirectional);
    put(0x22);
    set(0x04);
    set(0x02);
    if (!waitSet(0x20)) return false;
    clear(0x20);
    return true;
  }

  // The host stops driving the data lines before it drops 0x04 to ask for the turn. The flag
  // decides whether bit 0x02 is off (0x24) or on (0x26) meanwhile; when on, the peripheral may
  // offer its first byte at once.
  bool toReverse(bool f2rOld) {
    port_.setEcr(kEcrBidirectional);
    put(f2rOld ? 0x24 : 0x26);
    port_.setEcr(kEcrBidirectional);
    clear(0x04);
    return waitClear(0x20);
  }

  // ECP forward byte handshake; returns the bytes completed.
  size_t ecpWrite(const Bytes& bytes) {
    // A write that broke off while waiting for 0x80 to fall leaves the strobe set; it is released
    // here so that the next byte gets an edge of its own.
    clear(0x01);
    set(0x02);
    if (!waitSet(0x80)) return 0;
    size_t done = 0;
    for (uint8_t b : bytes) {
      // The byte must stand on the lines before the strobe goes on. It counts as done after 0x80
      // has both fallen and risen again, so a byte stuck halfway is not in the result.
      port_.setData(b);
      set(0x01);
      if (!waitClear(0x80)) break;
      clear(0x01);
      if (!waitSet(0x80)) break;
      ++done;
    }
    return done;
  }

  // ECP reverse handshake.
  Bytes ecpRead(size_t length) {
    Bytes out;
    set(0x02);
    while (out.size() < length) {
      if (!waitClear(0x40)) break;
      clear(0x02);
      if (!waitSet(0x40)) break;
      out.push_back(port_.data());
      set(0x02);
    }
    return out;
  }

  // Bit 0x01 marks the cycle as a write and goes on before the data strobe 0x02. Each byte needs
  // 0x80 to fall under the strobe and rise after it.
  size_t eppWrite(const Bytes& bytes) {
    if (!waitSet(0x80)) return 0;
    size_t done = 0;
    for (uint8_t b : bytes) {
      set(0x01);
      port_.setData(b);
      set(0x02);
      if (!waitClear(0x80)) break;
      clear(0x02);
      if (!waitSet(0x80)) break;
      clear(0x01);
      ++done;
    }
    return done;
  }

  // Bit 0x01 stays off, which makes these read cycles. The direction is not turned here: a caller
  // expecting data sets 0x20 first.
  Bytes eppRead(size_t length) {
    Bytes out;
    if (!waitSet(0x80)) return out;
    while (out.size() < length) {
      set(0x02);
      if (!waitClear(0x80)) {
        // The strobe is released on a timeout too, so the next cycle starts from idle lines.
        clear(0x02);
        break;
      }
      clear(0x02);
      out.push_back(port_.data());
      if (!waitSet(0x80)) break;
    }
    return out;
  }

  // A reverse port must be turned forward first. The strobe steps run even when the first wait
  // fails, so control ends at 0x2C either way, the same value fail() leaves.
  bool terminate(bool reverse) {
    if (reverse) {
      if (!toForward()) return false;
    } else {
      port_.setEcr(kEcrBidirectional);
    }
    set(0x20);
    set(0x08);
    clear(0x02);
    const bool first = waitClear(0x80) && waitSet(0x10) && waitClear(0x40);
    set(0x02);
    const bool second = first && waitSet(0x10) && waitSet(0x40);
    clear(0x02);
    return second;
  }

 private:
  bool waitFor(uint8_t bit, uint8_t want) {
    for (int i = 0; i < kPolls; ++i)
      if ((port_.status() & bit) == want) return true;
    return false;
  }
  bool fail() {
    put(0x2C);
    return false;
  }

  Ieee1284Peripheral& port_;
  // Start value of the copy, not written to the port; negotiate() begins with a full put() and so
  // does not depend on it.
  uint8_t control_ = 0x0C;
};

// The members are declared in the order they need each other: the player takes the clock, the port
// both, the host the port.
class PeripheralTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  Player player{profileFor("QX-L75"), clock.source()};
  Ieee1284Peripheral port{player, clock.source()};
  Host host{port};
  const Bytes reply = identifyReply("1.02", "20030517", "QX-L75");
};

TEST_F(PeripheralTest, Negotiation) {
  struct Case {
    const char* name;
    uint8_t extensibility;
    bool refuse;
    bool pulse;
    bool succeeds;
    Phase phase;
  };
  const Case cases[] = {
      {"ecp", kEcp, false, true, true, Phase::EcpForward},
      {"epp", kEpp, false, true, true, Phase::Epp},
      {"refused", kEcp, true, true, false, Phase::Compatibility},
      {"mode not offered", 0x00, false, true, false, Phase::Compatibility},
      {"no strobe pulse", kEcp, false, false, false, Phase::Compatibility},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a player and a port of its own, which is why the count below is 1 every time.
    // It counts failed attempts as well.
    Player p(profileFor("QX-L75"), clock.source());
    Ieee1284Peripheral periph(p, clock.source());
    Host h(periph);
    periph.refuseNegotiation = c.refuse;
    EXPECT_EQ(periph.status(), 0xD8) << "compatibility idle";
    EXPECT_EQ(h.negotiate(c.extensibility, c.pulse), c.succeeds);
    EXPECT_EQ(periph.phase(), c.phase);
    EXPECT_EQ(periph.negotiations(), 1);
    if (c.succeeds) {
      // Differs from the compatibility idle value 0xD8 in bit 0x20 alone, and is the same for ECP
      // and EPP.
      EXPECT_EQ(periph.status(), 0xF8) << "forward idle";
    }
  }
}

TEST_F(PeripheralTest, ResponseLinesChangeOneAfterTheOther) {
  // A host that checks everything on one status read right after the request sees only the
  // first change.
  host.put(0x2C);
  host.clear(0x20);
  port.setData(kEcp);
  host.set(0x02);
  host.clear(0x08);
  host.set(0x01);
  host.clear(0x01);
  host.clear(0x02);
  // Three reads, three states: first 0x80 is up with 0x20 still high, then 0x20 has dropped, then
  // 0x40 has risen, giving 0x50 with 0x10. A read added in between would shift the later
  // expectations.
  const uint8_t first = port.status();
  EXPECT_EQ(first & 0x80, 0x80);
  EXPECT_EQ(first & 0x60, 0x20) << "nAckReverse not yet low, PeriphClk not yet high";
  EXPECT_EQ(port.status() & 0x60, 0x00);
  EXPECT_EQ(port.status() & 0x70, 0x50);
}

TEST_F(PeripheralTest, EcpRoundTripByHandshake) {
  ASSERT_TRUE(host.negotiate(kEcp));
  EXPECT_EQ(host.ecpWrite(kIdentify), kIdentify.size());
  EXPECT_EQ(player.commands(), std::vector<Bytes>{kIdentify});
  EXPECT_EQ(port.bytesByHandshake(), kIdentify.size());

  ASSERT_TRUE(host.toReverse(true));
  EXPECT_EQ(port.phase(), Phase::EcpReverse);
  // Turned with 0x24, the host has not said it is ready, so 0x40 stays high and no byte is offered
  // yet.
  EXPECT_EQ(port.status() & 0xF0, 0x50) << "reverse idle";
  EXPECT_EQ(host.ecpRead(reply.size()), reply);
  EXPECT_EQ(port.bytesToHostByHandshake(), reply.size());
  EXPECT_TRUE(host.ecpRead(1).empty()) << "nothing more to send";

  ASSERT_TRUE(host.toForward());
  EXPECT_EQ(port.status(), 0xF8);
  EXPECT_EQ(port.phase(), Phase::EcpForward);
}

TEST_F(PeripheralTest, LateReplyKeepsTheReverseHandshakeWaiting) {
  player.faults().lateMs = 100;
  ASSERT_TRUE(host.negotiate(kEcp));
  ASSERT_EQ(host.ecpWrite(kIdentify), kIdentify.size());
  ASSERT_TRUE(host.toReverse(false));
  EXPECT_TRUE(host.ecpRead(1).empty());
  // The clock is virtual, so the reply is due exactly now without any real waiting. The empty read
  // before must not have lost the first byte.
  clock.ms += 100;
  EXPECT_EQ(host.ecpRead(reply.size()), reply);
}

TEST_F(PeripheralTest, ForwardChangeKeepsAnUnreadByte) {
  ASSERT_TRUE(host.negotiate(kEcp));
  ASSERT_EQ(host.ecpWrite(kIdentify), kIdentify.size());
  ASSERT_TRUE(host.toReverse(false));  // 0x26: the first byte goes out at once
  // Low here means the byte is already offered. It is not taken before the port turns round, and
  // must come first when it turns back.
  EXPECT_EQ(port.status() & 0x40, 0);
  ASSERT_TRUE(host.toForward());
  ASSERT_TRUE(host.toReverse(true));
  EXPECT_EQ(host.ecpRead(reply.size()), reply);
}

// Words of 2 and 4 bytes: the FIFO takes whole words, the rest goes by the byte handshake.
TEST_F(PeripheralTest, FifoWordsBothWays) {
  for (uint32_t wordSize : {2u, 4u}) {
    SCOPED_TRACE(wordSize);
    Player p(profileFor("QX-L75"), clock.source());
    Ieee1284Peripheral periph(p, clock.source());
    periph.resources.wordSize = wordSize;
    Host h(periph);
    ASSERT_TRUE(h.negotiate(kEcp));

    const size_t words = kIdentify.size() / wordSize;
    const size_t rest = kIdentify.size() % wordSize;
    periph.setEcr(kEcrEcp);
    ASSERT_TRUE(h.waitEcr(0x01, true));
    periph.fifoWrite(kIdentify.data(), words);
    // The mode is left only once the FIFO is empty, so that the rest sent by handshake follows the
    // words and does not overtake them.
    EXPECT_TRUE(h.waitEcr(0x01, true)) << "the FIFO drains";
    periph.setEcr(kEcrBidirectional);
    // With words of 2 the six bytes are complete and the command has arrived; with words of 4 two
    // bytes are still to come.
    EXPECT_EQ(p.commands().empty(), rest != 0) << "the frame is complete only with its rest";
    EXPECT_EQ(
        h.ecpWrite(Bytes(kIdentify.end() - static_cast<std::ptrdiff_t>(rest), kIdentify.end())),
        rest);
    EXPECT_EQ(p.commands(), std::vector<Bytes>{kIdentify});
    EXPECT_EQ(periph.bytesByFifo(), words * wordSize);
    EXPECT_EQ(periph.bytesByHandshake(), rest);

    ASSERT_TRUE(h.toReverse(false));
    periph.setEcr(kEcrEcp);
    h.clear(0x02);
    Bytes got;
    // Ends when the FIFO stays empty for the full number of polls, which is how the host notices
    // that no whole word is left.
    while (h.waitEcr(0x01, false) && h.selected()) {
      uint8_t word[4] = {};
      periph.fifoRead(word);
      got.insert(got.end(), word, word + wordSize);
    }
    // The reply has 37 bytes, so both word sizes bring 36 through the FIFO and leave 1 for the
    // byte handshake.
    EXPECT_EQ(got.size(), reply.size() / wordSize * wordSize) << "a part word stays behind";
    periph.setEcr(kEcrBidirectional);
    const Bytes tail = h.ecpRead(reply.size() - got.size());
    got.insert(got.end(), tail.begin(), tail.end());
    EXPECT_EQ(got, reply);
    EXPECT_EQ(periph.bytesToHostByFifo(), reply.size() / wordSize * wordSize);
  }
}

TEST_F(PeripheralTest, FifoTakesNoMoreThanItsDepth) {
  port.resources.fifoDepth = 4;
  ASSERT_TRUE(host.negotiate(kEcp));
  port.setEcr(kEcrEcp);
  const Bytes many(10, 0);
  // Offers 10 against a depth of 4. The surplus is not queued, so a host has to keep its bursts
  // within the depth.
  port.fifoWrite(many.data(), many.size());
  EXPECT_EQ(port.bytesByFifo(), 4u);
}

TEST_F(PeripheralTest, FifoOutsideEcpModeMovesNothing) {
  ASSERT_TRUE(host.negotiate(kEcp));
  port.fifoWrite(kIdentify.data(), kIdentify.size());  // ECR still bidirectional
  EXPECT_EQ(port.bytesByFifo(), 0u);
  EXPECT_TRUE(player.commands().empty());
}

TEST_F(PeripheralTest, EppCycles) {
  ASSERT_TRUE(host.negotiate(kEpp));
  EXPECT_TRUE(host.eppRead(1).empty()) << "no reply yet: the read cycle times out";
  EXPECT_EQ(host.eppWrite(kIdentify), kIdentify.size());
  EXPECT_EQ(player.commands(), std::vector<Bytes>{kIdentify});
  // Turns the data lines round for reading; negotiation left the direction bit off.
  host.set(0x20);
  EXPECT_EQ(host.eppRead(reply.size()), reply);
  EXPECT_EQ(port.bytesByHandshake(), kIdentify.size());
  EXPECT_EQ(port.bytesToHostByHandshake(), reply.size());
}

TEST_F(PeripheralTest, EppWriteWithDataStrobeLeftSet) {
  ASSERT_TRUE(host.negotiate(kEpp));
  // As the bit is already on, setting it for the first byte makes no new edge. The frame must
  // still arrive with no byte lost or doubled.
  host.put(0x06);  // a forward change left the data strobe on
  EXPECT_EQ(host.eppWrite(kIdentify), kIdentify.size());
  EXPECT_EQ(player.commands(), std::vector<Bytes>{kIdentify});
}

TEST_F(PeripheralTest, TerminationAndNegotiatingAgain) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    ASSERT_TRUE(host.negotiate(kEcp));
    if (reverse) {
      ASSERT_TRUE(host.toReverse(true));
    }
    EXPECT_TRUE(host.terminate(reverse));
    EXPECT_EQ(port.phase(), Phase::Compatibility);
    EXPECT_EQ(port.status(), 0xD8);
  }
  // The same port is used for both rounds, so the second negotiation also proves that the first
  // termination left it ready.
  EXPECT_EQ(port.negotiations(), 2);
}

TEST_F(PeripheralTest, NegotiationFromAReversePortStartsOver) {
  ASSERT_TRUE(host.negotiate(kEcp));
  ASSERT_TRUE(host.toReverse(false));
  // No termination comes before: the 0x2C that opens negotiate() has to bring the port out of its
  // reverse phase.
  EXPECT_TRUE(host.negotiate(kEcp));
  EXPECT_EQ(port.phase(), Phase::EcpForward);
  EXPECT_EQ(port.negotiations(), 2);
}

TEST_F(PeripheralTest, DmaBothWays) {
  port.resources.dmaChannel = 3;
  ASSERT_TRUE(port.openDriver());
  Ieee1284Peripheral::Resources got;
  ASSERT_TRUE(port.allocate(true, "LPT1", got));
  ASSERT_TRUE(host.negotiate(kEcp));
  player.faults().lateMs = 10;

  uint32_t moved = 0;
  ASSERT_TRUE(port.dmaStartWrite(kIdentify.data(), kIdentify.size()));
  EXPECT_TRUE(port.dmaFinished(moved));
  EXPECT_EQ(moved, kIdentify.size());
  EXPECT_EQ(port.bytesByDma(), kIdentify.size());
  EXPECT_EQ(player.commands(), std::vector<Bytes>{kIdentify});

  ASSERT_TRUE(host.toReverse(true));
  // The three spare bytes make a read longer than the reply possible in the last part.
  Bytes buffer(reply.size() + 3);
  ASSERT_TRUE(port.dmaStartRead(buffer.data(), reply.size()));
  // The transfer stays open while the reply is late, and finishes on a later poll without being
  // started again.
  EXPECT_FALSE(port.dmaFinished(moved)) << "the reply is late";
  EXPECT_EQ(moved, 0u);
  clock.ms += 10;
  EXPECT_TRUE(port.dmaFinished(moved));
  EXPECT_EQ(moved, reply.size());
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 37), reply);

  // A read longer than the reply never finishes; stopping it tells what came.
  ASSERT_TRUE(host.toForward());
  ASSERT_EQ(host.ecpWrite(frame({'I'})), 6u);
  ASSERT_TRUE(host.toReverse(true));
  clock.ms += 10;
  ASSERT_TRUE(port.dmaStartRead(buffer.data(), buffer.size()));
  EXPECT_FALSE(port.dmaFinished(moved));
  // Of the 40 bytes asked for, the 6 of the second reply have come; stopping is what ends the
  // transfer and reports them.
  port.dmaStop(moved);
  EXPECT_EQ(moved, 6u);
}

TEST_F(PeripheralTest, NoDmaWithoutAChannel) {
  ASSERT_TRUE(port.openDriver());
  Ieee1284Peripheral::Resources got;
  ASSERT_TRUE(port.allocate(true, "LPT1", got));
  // A channel of 0 means none. Allocation still succeeds then, and it is the start of the transfer
  // that is refused.
  EXPECT_EQ(got.dmaChannel, 0u);
  ASSERT_TRUE(host.negotiate(kEcp));
  EXPECT_FALSE(port.dmaStartWrite(kIdentify.data(), kIdentify.size()));
  EXPECT_TRUE(player.commands().empty());
}

TEST_F(PeripheralTest, DriverAndAllocation) {
  Ieee1284Peripheral::Resources got;
  // The driver has to be opened first; the later allocation succeeds once it is.
  EXPECT_FALSE(port.allocate(false, "LPT1", got)) << "driver not open";
  port.noDriver = true;
  EXPECT_FALSE(port.openDriver());
  port.noDriver = false;
  port.resources.wordSize = 4;
  port.resources.fifoDepth = 32;
  ASSERT_TRUE(port.openDriver());
  ASSERT_TRUE(port.allocate(false, "LPT1", got));
  EXPECT_EQ(got.wordSize, 4u);
  EXPECT_EQ(got.fifoDepth, 32u);
}

TEST_F(PeripheralTest, DroppedCableAnswersNothing) {
  player.faults().dropped = true;
  // The bounded number of polls is what lets this return at all, since the answer pattern 0x38
  // does not appear.
  EXPECT_FALSE(host.negotiate(kEcp));
  EXPECT_EQ(port.phase(), Phase::Compatibility);
  EXPECT_NE(port.status() & 0x78, 0x38);
}

}  // namespace
}  // namespace plyrsim::test
