#include <cstdio>
#include <filesystem>

#include "Commands.h"
#include "ControlSession.h"
#include "PlayerListing.h"
#include "ReceivedConversion.h"
#include "ReceivedFile.h"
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

// Where the file goes: DEST, or a folder DEST (or the current one) under the player's name made
// safe for the PC.
std::filesystem::path targetPath(const GetOptions& options, const std::string& playerName) {
  const std::string own = plyrlink::pcFileName(baseName(playerName));
  if (options.dest.empty()) return own;
  std::filesystem::path dest(options.dest);
  std::error_code ignored;
  if (std::filesystem::is_directory(dest, ignored)) return dest / own;
  return dest;
}

// Voice recordings become WAV files on the way; the control names the converted file.
int receiveConverted(ControlSession& session, const GetOptions& options, const std::string& name,
                     const std::filesystem::path& target, PlayerListing& listing) {
  ReceivedConversion file(target);
  if (!file.open())
    return session.fail("unable to create a folder in " + target.parent_path().string());
  session.control.putBool("SC4ToWAV", true);
  if (!session.control.callBool(options.memory.member("CopyFrom"),
                                CallArgs().text(name).text(file.receivePath())))
    return session.fail("unable to copy " + name);
  session.console.endProgress();
  const auto listed = listing.find(baseName(name));
  if (file.commit(listed ? listed->modified() : 0).empty())
    return session.fail("unable to write into " + target.parent_path().string());
  std::printf("got %s\n", name.c_str());
  return 0;
}

int runGet(const ControlOptions& controlOptions, const GetOptions& options) {
  const std::string name = playerPath(options.name);
  const std::filesystem::path target = targetPath(options, name);
  ControlSession session(controlOptions);
  if (!session.ready()) return 1;
  ControlClient& control = session.control;
  PlayerListing listing(control, options.memory);
  // The control looks the file up in the memory's listing (and lists its directory itself when
  // the name is not there).
  if (!listing.refresh()) return session.fail("unable to list the directory");
  if (options.wav) return receiveConverted(session, options, name, target, listing);
  ReceivedFile file(target);
  if (!file.open())
    return session.fail("unable to create a file in " + target.parent_path().string());
  if (!control.callBool(options.memory.member("CopyFrom"),
                        CallArgs().text(name).text(file.partPath())))
    return session.fail("unable to copy " + name);
  session.console.endProgress();
  const auto listed = listing.find(baseName(name));
  if (!file.commit(listed ? listed->modified() : 0))
    return session.fail("unable to write " + target.string());
  std::printf("got %s\n", name.c_str());
  return 0;
}
}  // namespace

void addGetCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto get = std::make_shared<GetOptions>();
  CLI::App* command = app.add_subcommand("get", "Copy a file of the player to the PC");
  command->add_option("NAME", get->name, "File on the player, e.g. \\MUSIC\\SONG.MP3")->required();
  command->add_option("DEST", get->dest, "PC file or folder (default: the current folder)");
  get->memory.addTo(*command);
  command->add_flag("--wav", get->wav, "Turn voice recordings (.SC4, .VOC) into WAV files");
  command->callback([&options, &exitCode, get] { exitCode = runGet(options, *get); });
}

}  // namespace plyr
