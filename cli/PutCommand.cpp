#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Commands.h"
#include "PlayerNameCheck.h"
#include "PlayerSession.h"
#include "ReceivedFile.h"
#include "platform/CodePage.h"

namespace plyr {

namespace {
constexpr size_t kVoiceHeaderBytes = 48;

struct PutOptions {
  std::vector<std::string> files;
  std::string as;
  std::string dir;
  MemoryOption memory;
  bool verify = false;
};

// The target directory and a file in it, as the player writes them.
std::string playerDirectory(const PutOptions& options) {
  return plyrlink::fromUtf8(playerPath(options.dir));
}

std::string inDirectory(const PutOptions& options, const std::string& name) {
  return options.dir.empty() ? name : playerDirectory(options) + "\\" + name;
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name under which the player keeps a file sent as target: a stripped voice header turns
// its extension into SC4.
std::string storedName(plyrlink::PlayerEngine& engine, const std::vector<uint8_t>& data,
                       std::string target, bool& voiceStripped) {
  std::string ext = target.size() >= 4 ? target.substr(target.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  voiceStripped = (ext == ".WAV" || ext == ".SC4") && data.size() >= kVoiceHeaderBytes &&
                  engine.base_IsVoiceWave(data.data());
  if (voiceStripped) target.replace(target.size() - 3, 3, "SC4");
  return target;
}

// Reads the file back from the player and compares it with what was sent.
int verify(PlayerSession& session, const PutOptions& options, const std::string& file,
           const std::string& target) {
  plyrlink::PlayerEngine& engine = session.engine;
  const std::vector<uint8_t> sent = readAll(file);
  bool stripped = false;
  const std::string name = storedName(engine, sent, target, stripped);
  engine.base_Disconnect();
  if (!session.connect()) return 1;
  const int memory = options.memory.selector();
  if (!engine.base_ListDir(memory, playerDirectory(options)))
    return session.fail("verify: unable to list the directory");
  ReceivedFile copy(std::filesystem::temp_directory_path() / "plyr-verify");
  if (!copy.open()) return session.fail("verify: unable to create a temporary file");
  const std::string path = inDirectory(options, name);
  if (!engine.base_CopyFromMemory(memory, path, copy.partPath()))
    return session.fail("verify: unable to read " + name + " back");
  session.console.endProgress();
  const std::vector<uint8_t> back = readAll(copy.partPath());
  const auto expected =
      stripped ? std::vector<uint8_t>(sent.begin() + kVoiceHeaderBytes, sent.end()) : sent;
  if (back != expected) {
    std::fprintf(stderr, "plyr: verify: %s differs from %s on the player\n", file.c_str(),
                 plyrlink::toUtf8(name).c_str());
    return 1;
  }
  std::printf("verified %s\n", plyrlink::toUtf8(name).c_str());
  return 0;
}

int putOne(PlayerSession& session, const PutOptions& options, const std::string& file,
           const std::string& name) {
  plyrlink::PlayerEngine& engine = session.engine;
  engine.base_Disconnect();
  if (!session.connect()) return 1;
  const int memory = options.memory.selector();
  if (!engine.base_GetPlayerStatus()) return session.fail("unable to read the player's status");
  if (!engine.base_ListDir(memory, playerDirectory(options)))
    return session.fail("unable to list the directory");
  const std::string target = inDirectory(options, name);
  if (!engine.base_SendFile(memory, file, target)) return session.fail("unable to send " + file);
  session.console.endProgress();
  std::printf("put %s as %s\n", file.c_str(), plyrlink::toUtf8(name).c_str());
  return options.verify ? verify(session, options, file, name) : 0;
}

int runPut(const LinkOptions& link, const PutOptions& options) {
  if (!options.as.empty() && options.files.size() > 1) {
    std::fprintf(stderr, "plyr: --as names one file, but %zu were given\n", options.files.size());
    return 2;
  }
  std::vector<std::string> names;
  for (const std::string& file : options.files) {
    names.push_back(options.as.empty() ? std::filesystem::path(file).filename().string()
                                       : options.as);
    std::string problem = playerNameProblem(names.back());
    const std::string stored = plyrlink::fromUtf8(names.back());
    if (problem.empty() && plyrlink::toUtf8(stored) != names.back())
      problem = "the name holds characters the player's code page cannot store";
    if (!problem.empty()) {
      std::fprintf(stderr, "plyr: cannot put %s: %s\n", file.c_str(), problem.c_str());
      return 2;
    }
    names.back() = stored;
  }
  PlayerSession session(link);
  for (size_t i = 0; i < options.files.size(); ++i) {
    if (const int status = putOne(session, options, options.files[i], names[i])) return status;
  }
  return 0;
}
}  // namespace

void addPutCommand(CLI::App& app, LinkOptions& link, int& exitCode) {
  auto options = std::make_shared<PutOptions>();
  CLI::App* put = app.add_subcommand("put", "Copy files of the PC to the player");
  put->add_option("FILE", options->files, "Files to copy")->required()->check(CLI::ExistingFile);
  put->add_option("--as", options->as, "Name on the player (one file only)");
  put->add_option("--dir", options->dir, "Directory on the player (default: the root)");
  options->memory.addTo(*put);
  put->add_flag("--verify", options->verify, "Read each file back and compare");
  put->callback([&link, &exitCode, options] { exitCode = runPut(link, *options); });
}

}  // namespace plyr
