#include <cstdio>

#include "Commands.h"
#include "ControlSession.h"
#include "ReceivedConversion.h"

namespace plyr {

namespace {
struct ConvertOptions {
  std::string source;
  std::string target;
};

// A conversion on the PC alone: the control's member runs without opening the link. It writes
// into a private folder next to the target, so a failed conversion leaves nothing behind and a
// device or FIFO as the target is written into, never replaced.
int runConvert(const ControlOptions& options, const ConvertOptions& convert) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  const std::string& target = convert.target.empty() ? convert.source : convert.target;
  ReceivedConversion converted(target);
  if (!converted.open()) {
    const std::string& why = converted.refusal();
    std::fprintf(
        stderr, "plyr: %s\n",
        why.empty() ? ("unable to create a folder next to " + target).c_str() : why.c_str());
    return 1;
  }
  if (!session.control().convertSC4ToWAV(convert.source, converted.receivePath())) {
    std::fprintf(stderr, "plyr: %s holds no voice recording that can be converted\n",
                 convert.source.c_str());
    return 1;
  }
  if (converted.commit(0).empty()) {
    std::fprintf(stderr, "plyr: unable to write the WAV file next to %s\n", target.c_str());
    return 1;
  }
  return 0;
}
}  // namespace

void addSc4ToWavCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto convert = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "sc4towav",
      "Turn a voice recording (.SC4) into a WAV file (TARGET's extension becomes .WAV)");
  command->add_option("SOURCE", convert->source, "The .SC4 file")
      ->required()
      ->check(CLI::ExistingFile);
  command->add_option("TARGET", convert->target, "Where to write (default: next to SOURCE)");
  command->callback([&options, &exitCode, convert] { exitCode = runConvert(options, *convert); });
}

}  // namespace plyr
