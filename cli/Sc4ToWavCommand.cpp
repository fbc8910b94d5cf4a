#include <cstdio>

#include "Commands.h"
#include "ControlSession.h"

namespace plyr {

namespace {
struct ConvertOptions {
  std::string source;
  std::string target;
};

// A conversion on the PC alone: the control's member runs without opening the link.
int runConvert(const ControlOptions& options, const ConvertOptions& convert) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  const std::string& target = convert.target.empty() ? convert.source : convert.target;
  if (!session.control.callBool("ConvertSC4ToWAV", CallArgs().text(convert.source).text(target))) {
    std::fprintf(stderr, "plyr: %s holds no voice recording that can be converted\n",
                 convert.source.c_str());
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
