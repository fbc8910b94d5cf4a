// ".VOC" recordings (MPEG audio) decoded into WAV files, checked against outside tools: the WAV
// must parse with soxi and carry exactly the PCM that mpg123 decodes from the same data.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FatVolume.h"
#include "ScratchDir.h"
#include "SimRig.h"

using plyrtest::ScratchDir;
using Bytes = std::vector<uint8_t>;

namespace {

bool haveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class VocToWav : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "soxi", "lame", "mpg123"}) {
      if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed; the oracle test needs it";
    }
  }

  // One second of a tone, MPEG-encoded by lame without an information frame.
  std::string encode(int rate, int channels, int kbps) {
    const std::string wav = dir.file("tone.wav");
    const std::string mp3 = dir.file("tone.mp3");
    EXPECT_EQ(run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                  " -b 16 '" + wav + "' synth 1.0 sine 440 sine 660"),
              0);
    EXPECT_EQ(run("lame --quiet -t -b " + std::to_string(kbps) + " '" + wav + "' '" + mp3 + "'"),
              0);
    return mp3;
  }

  Bytes mpg123Pcm(const std::string& file) {
    const std::string raw = dir.file("reference.raw");
    EXPECT_EQ(run("mpg123 --no-gapless -q -s '" + file + "' > '" + raw + "'"), 0);
    return ScratchDir::read(raw);
  }

  ScratchDir dir;
  plyrtest::SimRig rig;
};

TEST_F(VocToWav, PcmEqualsWhatMpg123Decodes) {
  const struct {
    int rate, channels, kbps;
    size_t cutFromEnd;  // a last frame cut short, so the final read of the file is short
  } cases[] = {
      {16000, 1, 32, 0},   // MPEG-2
      {44100, 2, 128, 0},  // MPEG-1
      {8000, 1, 64, 0},    // MPEG-2.5
      {22050, 2, 64, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    const std::string mp3 = encode(c.rate, c.channels, c.kbps);
    Bytes data = ScratchDir::read(mp3);
    ASSERT_GT(data.size(), 4096u + c.cutFromEnd);
    data.resize(data.size() - c.cutFromEnd);
    const std::string voc = dir.write("VOICE.VOC", data);
    const Bytes expected = mpg123Pcm(voc);
    ASSERT_FALSE(expected.empty());

    ASSERT_EQ(rig.engine->base_ConvertVOCToWAV(voc, dir.file("voice.voc")), 1);
    const std::string wavPath = dir.file("VOICE.WAV");
    const Bytes wav = ScratchDir::read(wavPath);
    ASSERT_EQ(wav.size(), 44 + expected.size());
    EXPECT_TRUE(Bytes(wav.begin() + 44, wav.end()) == expected) << "PCM differs from mpg123's";
    EXPECT_EQ(capture("soxi -r '" + wavPath + "'"), std::to_string(c.rate));
    EXPECT_EQ(capture("soxi -c '" + wavPath + "'"), std::to_string(c.channels));
    EXPECT_EQ(capture("soxi -b '" + wavPath + "'"), "16");
    EXPECT_EQ(capture("soxi -s '" + wavPath + "'"),
              std::to_string(expected.size() / (2 * c.channels)));
  }
}

// A QX-360V recording received with the conversion on arrives as the WAV file only.
TEST_F(VocToWav, ReceivedFromAQx360vBecomesWav) {
  plyrtest::SimRig player("QX-360V");
  player.engine->LinkKind = plyrlink::kLinkUsb;
  player.engine->Sc4ToWav = 1;
  const Bytes data = ScratchDir::read(encode(16000, 1, 32));
  plyrsim::FatFileWriter writer;
  ASSERT_EQ(player.memory(plyrsim::Memory::Card)
                .createFile("\\", "REC1.VOC", u"", 0x2E21, 0x6000, writer),
            plyrsim::FatStatus::Ok);
  ASSERT_EQ(writer.write(data.data(), data.size()), plyrsim::FatStatus::Ok);
  writer.close();
  ASSERT_EQ(player.engine->base_Connect(), 1);
  ScratchDir target;
  ASSERT_EQ(player.engine->base_CopyFromMemory(1, "REC1.VOC", target.file("rec1.voc")), 1);
  EXPECT_FALSE(std::filesystem::exists(target.file("rec1.voc")));
  const Bytes wav = ScratchDir::read(target.file("REC1.WAV"));
  const Bytes expected = mpg123Pcm(dir.write("rec1.mp3", data));
  ASSERT_EQ(wav.size(), 44 + expected.size());
  EXPECT_TRUE(Bytes(wav.begin() + 44, wav.end()) == expected);
}

// Data without MPEG audio fail before anything is written: a WAV file of the name, the source
// itself among them, stays as it was.
TEST_F(VocToWav, DataWithoutMpegAudioFails) {
  const Bytes noise(10000, 0x00);
  const std::string voc = dir.write("NOISE.VOC", noise);
  const std::string kept = dir.write("NOISE.WAV", {'k', 'e', 'e', 'p'});
  EXPECT_EQ(rig.engine->base_ConvertVOCToWAV(voc, dir.file("NOISE.VOC")), 0);
  EXPECT_TRUE(ScratchDir::read(kept) == (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(rig.engine->base_ConvertVOCToWAV(kept, kept), 0);
  EXPECT_TRUE(ScratchDir::read(kept) == (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  EXPECT_EQ(rig.engine->base_ConvertVOCToWAV(dir.file("ABSENT.VOC"), dir.file("ABSENT.VOC")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("ABSENT.WAV")));
}

}  // namespace
