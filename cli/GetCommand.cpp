#include <cstdio>
#include <filesystem>

#include "Commands.h"
#include "PlayerSession.h"
#include "ReceivedFile.h"
#include "engine/FatTime.h"
#include "engine/FileNames.h"
#include "platform/CodePage.h"
#include "platform/PcFileName.h"

namespace plyr {

namespace {
struct GetOptions {
  std::string name;
  std::string dest;
  MemoryOption memory;
  bool wav = false;
};

std::string baseName(const std::string& playerName) {
  const size_t slash = playerName.find_last_of('\\');
  return slash == std::string::npos ? playerName : playerName.substr(slash + 1);
}

std::string dirName(const std::string& playerName) {
  const size_t slash = playerName.find_last_of('\\');
  return slash == std::string::npos ? std::string() : playerName.substr(0, slash);
}

// Where the file goes: DEST, or a folder DEST (or the current one) under the player's name.
std::filesystem::path targetPath(const GetOptions& options, const std::string& playerName) {
  const std::string own = plyrlink::pcFileName(plyrlink::toUtf8(baseName(playerName)));
  if (options.dest.empty()) return own;
  std::filesystem::path dest(options.dest);
  std::error_code ignored;
  if (std::filesystem::is_directory(dest, ignored)) return dest / own;
  return dest;
}

// The player's date and time of the file, as the last listing gave them (0 when not listed).
std::time_t playerTime(plyrlink::PlayerEngine& engine, int memory, const std::string& name) {
  const plyrlink::FileList& list = engine.fileList(memory);
  for (int i = 0; i < list.count; ++i) {
    const plyrlink::FileEntry& entry = list.entries[static_cast<size_t>(i)];
    if (engine.CompareNames(entry.longName, name) == 0 ||
        engine.CompareNames(entry.shortName, name) == 0)
      return plyrlink::fileTimeFromFat({entry.date, entry.time});
  }
  return 0;
}

bool isVoiceExtension(const std::string& name, const char* ext) {
  return plyrlink::GetExtension(name) == ext;
}

int runGet(const LinkOptions& link, const GetOptions& options) {
  const std::string name = plyrlink::fromUtf8(playerPath(options.name));
  const std::filesystem::path target = targetPath(options, name);
  PlayerSession session(link);
  if (!session.connect()) return 1;
  plyrlink::PlayerEngine& engine = session.engine;
  const int memory = options.memory.selector();
  if (!engine.base_GetPlayerStatus()) return session.fail("unable to read the player's status");
  if (!engine.base_ListDir(memory, dirName(name)))
    return session.fail("unable to list the directory");
  ReceivedFile file(target);
  if (!file.open())
    return session.fail("unable to create a file in " + target.parent_path().string());
  if (!engine.base_CopyFromMemory(memory, name, file.partPath()))
    return session.fail("unable to copy " + name);
  session.console.endProgress();
  const std::time_t modified = playerTime(engine, memory, baseName(name));
  if (options.wav && isVoiceExtension(name, ".SC4")) {
    if (!engine.base_ConvertSC4ToWAV(file.partPath(), target.string()))
      return session.fail(name + " holds no voice recording that can be converted");
  } else if (options.wav && isVoiceExtension(name, ".VOC")) {
    if (!engine.base_ConvertVOCToWAV(file.partPath(), target.string()))
      return session.fail(name + " holds no audio that can be decoded");
  } else if (!file.commit(modified)) {
    return session.fail("unable to write " + target.string());
  }
  std::printf("got %s\n", name.c_str());
  return 0;
}
}  // namespace

void addGetCommand(CLI::App& app, LinkOptions& link, int& exitCode) {
  auto options = std::make_shared<GetOptions>();
  CLI::App* get = app.add_subcommand("get", "Copy a file of the player to the PC");
  get->add_option("NAME", options->name, "File on the player, e.g. \\MUSIC\\SONG.MP3")->required();
  get->add_option("DEST", options->dest, "PC file or folder (default: the current folder)");
  options->memory.addTo(*get);
  get->add_flag("--wav", options->wav, "Turn voice recordings (.SC4, .VOC) into WAV files");
  get->callback([&link, &exitCode, options] { exitCode = runGet(link, *options); });
}

}  // namespace plyr
