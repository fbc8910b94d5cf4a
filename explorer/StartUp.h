#pragma once
// The explorer program's start: one instance per user, a second start's file names handed to the
// communication manager, and for the first instance its forms, the device watch and the message
// loop.

namespace explorer {

inline constexpr const char* kPresenceLockName = "Zemo Communication Presents";
inline constexpr const char* kInterlockName = "Zemo Communication Interlock";

// The process's exit status. Neither the instance check nor the hand-over shows a message.
int runExplorer(int argc, char* argv[]);

}  // namespace explorer
