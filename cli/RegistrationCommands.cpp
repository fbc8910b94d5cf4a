// register and unregister: the control's entries in the registry file, through which containers
// create it by its ProgID.

#include <cstdio>

#include "Commands.h"
#include "plyrlink_client.hpp"
#include "plyrlink.h"

namespace plyr {

namespace {
int report(int32_t result, const char* done, const char* failed) {
  if (result == PLYRLINK_S_OK) {
    std::printf("%s %s\n", done, plyrlink::Client::kProgId);
    return 0;
  }
  std::fprintf(stderr, "plyr: unable to %s the control (result 0x%08X)\n", failed,
               static_cast<unsigned>(result));
  return 1;
}
}  // namespace

void addRegistrationCommands(CLI::App& app, int& exitCode) {
  CLI::App* reg =
      app.add_subcommand("register", "Record the control in the registry file (PLYRLINK_REGISTRY)");
  reg->callback([&exitCode] { exitCode = report(DllRegisterServer(), "registered", "register"); });
  CLI::App* unreg =
      app.add_subcommand("unregister", "Remove the control's entries from the registry file");
  unreg->callback(
      [&exitCode] { exitCode = report(DllUnregisterServer(), "unregistered", "unregister"); });
}

}  // namespace plyr
