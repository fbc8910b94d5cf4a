#include <cstdio>

#include "Commands.h"
#include "engine/PlayerEngine.h"

namespace plyr {

namespace {
struct ConvertOptions {
  std::string source;
  std::string target;
};

int runConvert(const ConvertOptions& options) {
  plyrlink::PlayerEngine engine;
  const std::string& target = options.target.empty() ? options.source : options.target;
  if (!engine.base_ConvertSC4ToWAV(options.source, target)) {
    std::fprintf(stderr, "plyr: %s holds no voice recording that can be converted\n",
                 options.source.c_str());
    return 1;
  }
  return 0;
}
}  // namespace

void addSc4ToWavCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* convert = app.add_subcommand(
      "sc4towav",
      "Turn a voice recording (.SC4) into a WAV file (TARGET's extension becomes .WAV)");
  convert->add_option("SOURCE", options->source, "The .SC4 file")
      ->required()
      ->check(CLI::ExistingFile);
  convert->add_option("TARGET", options->target, "Where to write (default: next to SOURCE)");
  convert->callback([&exitCode, options] { exitCode = runConvert(*options); });
}

}  // namespace plyr
