// Voice recordings turned into WAV files: SC4 data wrapped under the header of its sync pattern,
// the PCM header of decoded recordings, and the name the WAV file gets.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ScratchDir.h"
#include "SimRig.h"
#include "engine/VoiceWave.h"

using namespace plyrlink;
using plyrtest::ScratchDir;
using Bytes = std::vector<uint8_t>;

namespace {

// Filler that holds no sync pattern (no 0x01 or 0x02 byte).
Bytes filler(size_t n) { return Bytes(n, 0x55); }

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The 48-byte header of a recording in format 0x0350, field by field.
Bytes sc4Header(uint32_t dataBytes, uint8_t channels, uint32_t rate, uint32_t bytesPerSecond,
                uint8_t extra) {
  return concat({text("RIFF"),
                 le32(dataBytes + 40),
                 text("WAVEfmt "),
                 le32(20),
                 {0x50, 0x03, channels, 0},
                 le32(rate),
                 le32(bytesPerSecond),
                 {30, 0, 0, 0, 2, 0, extra, 0},
                 text("data"),
                 le32(dataBytes)});
}

// The 44-byte header of 16-bit PCM, field by field.
Bytes pcmHeader(uint32_t riffBytes, uint8_t channels, uint32_t rate, uint32_t bytesPerSecond,
                uint8_t blockAlign, uint32_t dataBytes) {
  return concat({text("RIFF"),
                 le32(riffBytes),
                 text("WAVEfmt "),
                 le32(16),
                 {1, 0, channels, 0},
                 le32(rate),
                 le32(bytesPerSecond),
                 {blockAlign, 0, 16, 0},
                 text("data"),
                 le32(dataBytes)});
}

TEST(Sc4ToWav, MonoSixteenKilohertzAtOffset512) {
  plyrtest::SimRig rig;
  ScratchDir dir;
  const Bytes recording = concat({{0x02, 0xB2, 0x2C}, Bytes(997, 0x77)});
  const std::string source = dir.write("in.sc4", concat({filler(512), recording}));
  ASSERT_EQ(rig.engine->base_ConvertSC4ToWAV(source, dir.file("out.sc4")), 1);

  const uint32_t d = 1000;  // size - 512
  const Bytes header = sc4Header(d, 1, 16000, 8275, 58);
  ASSERT_EQ(header.size(), 48u);
  const Bytes wav = ScratchDir::read(dir.file("OUT.WAV"));
  ASSERT_EQ(wav.size(), 48u + d);
  EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 48), header);
  EXPECT_EQ(Bytes(wav.begin() + 48, wav.end()), recording);
}

TEST(Sc4ToWav, EveryPatternSelectsItsFormat) {
  struct Case {
    Bytes pattern;
    uint16_t channels;
    uint32_t rate, bytesPerSecond;
    uint16_t extra;
  } cases[] = {
      {{0x01, 0x1B, 0x1E}, 2, 8000, 8275, 29},   {{0x01, 0x1B, 0x1D}, 1, 8000, 4137, 58},
      {{0x01, 0x1B, 0x1B}, 2, 11025, 11405, 29}, {{0x01, 0x1B, 0x1A}, 1, 11025, 5702, 58},
      {{0x02, 0xB2, 0x2B}, 2, 16000, 16551, 29}, {{0x02, 0xB2, 0x2C}, 1, 16000, 8275, 58},
      {{0x02, 0xB2, 0x2E}, 1, 32000, 16551, 58},
  };
  plyrtest::SimRig rig;
  // Offsets at the start, inside, and across the edge of the converter's 16384-byte pieces.
  for (size_t offset : {size_t{0}, size_t{100}, size_t{16382}, size_t{16383}, size_t{40000}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " rate " << c.rate);
      ScratchDir dir;
      const Bytes recording = concat({c.pattern, Bytes(50, 0x11)});
      const std::string source = dir.write("v.sc4", concat({filler(offset), recording}));
      ASSERT_EQ(rig.engine->base_ConvertSC4ToWAV(source, dir.file("v.sc4")), 1);
      const Bytes wav = ScratchDir::read(dir.file("V.WAV"));
      ASSERT_EQ(wav.size(), 48 + recording.size());
      EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 48),
                sc4Header(53, uint8_t(c.channels), c.rate, c.bytesPerSecond, uint8_t(c.extra)));
      EXPECT_EQ(Bytes(wav.begin() + 48, wav.end()), recording);
    }
  }
}

TEST(Sc4ToWav, TheFirstPlaceWinsOverTableOrder) {
  plyrtest::SimRig rig;
  ScratchDir dir;
  // The last pattern of the table stands before the first one.
  const Bytes data = concat({filler(10), {0x02, 0xB2, 0x2E}, filler(10), {0x01, 0x1B, 0x1E}});
  ASSERT_EQ(rig.engine->base_ConvertSC4ToWAV(dir.write("a.sc4", data), dir.file("a")), 1);
  const Bytes wav = ScratchDir::read(dir.file("A.WAV"));
  ASSERT_EQ(wav.size(), 48u + data.size() - 10);
  EXPECT_EQ(wav[22], 1);  // mono
  EXPECT_EQ(Bytes(wav.begin() + 24, wav.begin() + 28), le32(32000));
}

// A file that holds no recording is read to its end before anything is written: the WAV file
// of that name, which may be the source itself, stays as it was, and nothing else appears.
TEST(Sc4ToWav, NoPatternLeavesEveryFileAsItWas) {
  plyrtest::SimRig rig;
  const Bytes kept = text("precious");
  // Near misses: the first two bytes of a pattern with a wrong third, and a pattern cut short.
  for (const Bytes& data : {Bytes{}, filler(70000), concat({filler(5), {0x01, 0x1B, 0x1C}}),
                            concat({filler(5), {0x02, 0xB2}})}) {
    SCOPED_TRACE(data.size());
    ScratchDir dir;
    const std::string source = dir.write("none.sc4", data);
    dir.write("NONE.WAV", kept);
    EXPECT_EQ(rig.engine->base_ConvertSC4ToWAV(source, dir.file("none.sc4")), 0);
    EXPECT_TRUE(ScratchDir::read(dir.file("NONE.WAV")) == kept);
    EXPECT_TRUE(ScratchDir::read(source) == data);
    // The source is its own target.
    const std::string own = dir.write("REC.WAV", data);
    EXPECT_EQ(rig.engine->base_ConvertSC4ToWAV(own, own), 0);
    EXPECT_TRUE(ScratchDir::read(own) == data);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
  }
}

// A recording replaces the file of the WAV name only once converted, also when that file is the
// recording itself.
TEST(Sc4ToWav, RecordingReplacesTheWaveFileOfItsName) {
  plyrtest::SimRig rig;
  ScratchDir dir;
  const Bytes recording = concat({{0x01, 0x1B, 0x1D}, Bytes(3000, 0x33)});
  const Bytes data = concat({filler(100), recording});
  const Bytes expected = concat({sc4Header(3003, 1, 8000, 4137, 58), recording});
  dir.write("TAKE.WAV", text("old"));
  ASSERT_EQ(rig.engine->base_ConvertSC4ToWAV(dir.write("take.sc4", data), dir.file("take")), 1);
  EXPECT_TRUE(ScratchDir::read(dir.file("TAKE.WAV")) == expected);
  const std::string own = dir.write("REC.WAV", data);
  ASSERT_EQ(rig.engine->base_ConvertSC4ToWAV(own, own), 1);
  EXPECT_TRUE(ScratchDir::read(own) == expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(Sc4ToWav, MissingSourceOrUnwritableTargetFails) {
  plyrtest::SimRig rig;
  ScratchDir dir;
  EXPECT_EQ(rig.engine->base_ConvertSC4ToWAV(dir.file("absent.sc4"), dir.file("x")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("X.WAV")));
  const std::string source = dir.write("s.sc4", {0x01, 0x1B, 0x1E});
  EXPECT_EQ(rig.engine->base_ConvertSC4ToWAV(source, dir.file("no/such/folder/s.sc4")), 0);
}

TEST(WaveFileName, FileNameUpperCasedWithWavExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"d:\\rec\\voice1.sc4", "D:\\REC\\VOICE1.WAV"},  // no '/': one file name
      {"/home/me/rec/voice1.sc4", "/home/me/rec/VOICE1.WAV"},
      {"rec.d/take", "rec.d/TAKE.WAV"},  // a dot in a folder is not an extension
      {"a.b.voc", "A.B.WAV"},
      {"\xB0\xA1"
       "a.sc4",
       "\xB0\xA1"
       "A.WAV"},  // a double-byte character stays as it is
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(waveFileFor(target), expected) << target;
}

TEST(MakeWaveHeader, PcmHeaderBytes) {
  plyrtest::SimRig rig;
  const struct {
    uint32_t bytes;
    int channels;
    uint32_t rate;
    Bytes expected;
  } cases[] = {
      {1000, 2, 44100, pcmHeader(1036, 2, 44100, 176400, 4, 1000)},
      {0, 1, 16000, pcmHeader(36, 1, 16000, 32000, 2, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rig.engine->base_MakeWaveHeader(c.bytes, c.channels, c.rate), c.expected);
  }
}

}  // namespace
