#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Commands.h"
#include "ControlSession.h"
#include "PlayerListing.h"
#include "PlayerNameCheck.h"
#include "ReceivedFile.h"
#include "platform/CodePage.h"

namespace plyr {

namespace {
// A wave file that wraps the player's own voice data is stored without this header, as .SC4.
constexpr size_t kVoiceHeaderBytes = 48;

struct PutOptions {
  std::vector<std::string> files;
  std::string as;
  std::string dir;
  MemoryOption memory;
  bool verify = false;
};

// A file in the target directory, as the player writes it.
std::string inDirectory(const PutOptions& options, const std::string& name) {
  return options.dir.empty() ? name : playerPath(options.dir) + "\\" + name;
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string upperExtension(const std::string& name) {
  std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// The name under which the player may keep a voice recording sent as name.
std::string asVoiceRecording(std::string name) {
  name.replace(name.size() - 3, 3, "SC4");
  return name;
}

// Where the control may keep a file sent as name: the name itself, or for a wave file of the
// player's own voice data the .SC4 name the listing shows.
std::string storedName(ControlSession& session, const PutOptions& options,
                       const std::string& name) {
  const std::string ext = upperExtension(name);
  if (!options.dir.empty() || (ext != ".WAV" && ext != ".SC4")) return name;
  PlayerListing listing(session.control, options.memory);
  if (!listing.refresh()) return name;
  if (listing.find(name)) return name;
  return listing.find(asVoiceRecording(name)) ? asVoiceRecording(name) : name;
}

// Reads the file back from the player and compares it with what was sent.
int verify(ControlSession& session, const PutOptions& options, const std::string& file,
           const std::string& name) {
  const std::vector<uint8_t> sent = readAll(file);
  const std::string stored = storedName(session, options, name);
  ReceivedFile copy(std::filesystem::temp_directory_path() / "plyr-verify");
  if (!copy.open()) return session.fail("verify: unable to create a temporary file");
  if (!session.control.callBool(
          options.memory.member("CopyFrom"),
          CallArgs().text(inDirectory(options, stored)).text(copy.partPath())))
    return session.fail("verify: unable to read " + stored + " back");
  session.console.endProgress();
  const std::vector<uint8_t> back = readAll(copy.partPath());
  const bool stripped = upperExtension(stored) == ".SC4" && sent.size() >= kVoiceHeaderBytes &&
                        back.size() + kVoiceHeaderBytes == sent.size();
  const auto expected =
      stripped ? std::vector<uint8_t>(sent.begin() + kVoiceHeaderBytes, sent.end()) : sent;
  if (back != expected) {
    std::fprintf(stderr, "plyr: verify: %s differs from %s on the player\n", file.c_str(),
                 stored.c_str());
    return 1;
  }
  std::printf("verified %s\n", stored.c_str());
  return 0;
}

int putOne(ControlSession& session, const PutOptions& options, const std::string& file,
           const std::string& name) {
  ControlClient& control = session.control;
  // The status tells the control whether a card is in place and write-protected.
  if (options.memory.card && !control.callBool("GetPlayerStatus"))
    return session.fail("unable to read the player's status");
  // The control checks the new name against the memory's listing, so it is made fresh.
  if (!PlayerListing(control, options.memory).refresh())
    return session.fail("unable to list the directory");
  const std::string source = std::filesystem::absolute(file).string();
  if (!control.callBool(options.memory.member("CopyTo"),
                        CallArgs().text(source).text(inDirectory(options, name))))
    return session.fail("unable to send " + file);
  session.console.endProgress();
  std::printf("put %s as %s\n", file.c_str(), name.c_str());
  return options.verify ? verify(session, options, file, name) : 0;
}

int runPut(const ControlOptions& controlOptions, const PutOptions& options) {
  if (!options.as.empty() && options.files.size() > 1) {
    std::fprintf(stderr, "plyr: --as names one file, but %zu were given\n", options.files.size());
    return 2;
  }
  std::vector<std::string> names;
  for (const std::string& file : options.files) {
    names.push_back(options.as.empty() ? std::filesystem::path(file).filename().string()
                                       : options.as);
    std::string problem = playerNameProblem(names.back());
    if (problem.empty() && plyrlink::toUtf8(plyrlink::fromUtf8(names.back())) != names.back())
      problem = "the name holds characters the player's code page cannot store";
    if (!problem.empty()) {
      std::fprintf(stderr, "plyr: cannot put %s: %s\n", file.c_str(), problem.c_str());
      return 2;
    }
  }
  ControlSession session(controlOptions);
  if (!session.ready()) return 1;
  for (size_t i = 0; i < options.files.size(); ++i) {
    if (const int status = putOne(session, options, options.files[i], names[i])) return status;
  }
  return 0;
}
}  // namespace

void addPutCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto put = std::make_shared<PutOptions>();
  CLI::App* command = app.add_subcommand("put", "Copy files of the PC to the player");
  command->add_option("FILE", put->files, "Files to copy")->required()->check(CLI::ExistingFile);
  command->add_option("--as", put->as, "Name on the player (one file only)");
  command->add_option("--dir", put->dir, "Directory on the player (default: the root)");
  put->memory.addTo(*command);
  command->add_flag("--verify", put->verify, "Read each file back and compare");
  command->callback([&options, &exitCode, put] { exitCode = runPut(options, *put); });
}

}  // namespace plyr
