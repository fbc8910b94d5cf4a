#pragma once
// The explorer program's start: one instance per user, a second start's file names handed to the
// communication manager, and for the first instance its forms, the device watch and the message
// loop.

namespace explorer {

inline constexpr const char* kPresenceLockName = "Zemo Communication Presents";
inline constexpr const char* kInterlockName = "Zemo Communication Interlock";
inline constexpr const char* kApplicationTitle = "ZA3 Vededaz Aduvudiz";

// The process's exit status; no path shows a message.
int runExplorer(int argc, char* argv[]);

}  // namespace explorer
