// Feeds a hostile player's answers to the engine's operations: whatever the player says, the
// engine must neither crash nor read or write out of bounds nor hang.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScriptedPlayer.h"
#include "engine/PlayerEngine.h"

namespace {

// The first input byte picks the model modulo the 12 entries: 13 gives QX-L75. Adding or moving
// entries changes the model that a saved input runs with.
constexpr const char* kModels[] = {"QX-48V", "QX-L75", "QX-RA",   "QX-RB",    "KLB", "T37",
                                   "QX-270", "Ze-PL",  "QX-360V", "WRT-K450", "DVO", "VEKA"};

// A small PC file to upload, made once per process.
const std::string& sourceFile() {
  static const std::string path = [] {
    // mkstemp writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/plyrfuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      const char data[700] = {'I', 'D', '3'};
      (void)!write(fd, data, sizeof data);
      close(fd);
    }
    return std::string(name);
  }();
  return path;
}

// Derived from the unique source name, so fuzzing processes running side by side do not write to
// each other's file.
const std::string& sinkFile() {
  static const std::string path = sourceFile() + ".out";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Many inputs run in one process; state left by an earlier one would make a finding depend on
  // more than its own input.
  plyrlink::resetProcessState();
  const char* model = kModels[data[0] % std::size(kModels)];
  // An odd second byte selects memory 1, an even one memory 2.
  const int memory = (data[1] & 1) ? 1 : 2;
  plyrfuzz::ScriptedAnswers answers(data + 2, size - 2);
  plyrfuzz::ScriptedProvider devices(answers);
  plyrlink::VirtualClock clock(1000);
  plyrlink::PlayerEngine engine(clock, devices);
  engine.LinkKind = plyrlink::kLinkUsb;
  engine.m_ignoreVersion = 1;
  if (!engine.base_Connect()) return 0;
  // Set after connecting, so the chosen model replaces whatever the connection stored; the traits
  // are taken from the same name to match it.
  engine.process().playerModel = model;
  engine.process().playerVersion = "1.0";
  engine.model = plyrlink::traitsOnLink(model, engine.LinkKind);
  // The operations share one series of answers, so their order decides which bytes each one reads,
  // and results are ignored to let the later ones run after a failure.
  engine.base_GetPlayerStatus();
  engine.base_ListRootDir(memory);
  engine.base_ListDir(memory, "\\MUSIC\\LIVE");
  engine.base_CopyFromMemory(memory, "SONG.MP3", sinkFile());
  engine.base_SendFile(memory, sourceFile(), "A Long Song Name.mp3");
  engine.base_DeleteFile(memory, "\\MUSIC\\SONG.MP3");
  engine.base_ReplaceFile(memory, "SONG.MP3", 300);
  engine.base_RenameFile(memory, "\\SONG.MP3", "A New Name");
  engine.base_MakeDir(memory, "\\Live Recordings");
  engine.base_RemoveDir(memory, "\\MUSIC\\LIVE");
  engine.base_TransferFile(memory, "SONG.MP3");
  std::string title, album, artist;
  engine.base_GetSongInfo(memory, "\\MUSIC\\SONG.MP3", title, album, artist);
  uint32_t stored = 0;
  if (engine.base_OpenStream(memory, "", "\\Stream.mp3", 1000, 2003, 5, 17, 13, 45, 30, stored)) {
    const uint8_t bytes[600] = {};
    engine.SendFileData(memory, bytes, sizeof bytes);
    engine.base_CloseFile(memory);
  }
  engine.base_FormatMemory(memory);
  uint16_t value = 0;
  std::string text;
  int32_t length = 0;
  engine.base_SendKey(1, 0, value, text, length);
  return 0;
}
