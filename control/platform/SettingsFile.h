#pragma once
// Opening the files the user names in settings (the control registry, the transfer log) without
// ever waiting on them: a FIFO, a device or a link to one must not hang the program or fill its
// memory. Only regular files are used; anything else is refused with a message on stderr.

#include <cstddef>
#include <string>

namespace plyrlink {

enum class SettingsFileStatus { Opened, Missing, Refused };

struct SettingsFileOpening {
  SettingsFileStatus status = SettingsFileStatus::Refused;
  int fd = -1;  // open when Opened; the caller closes it
};

// Opens path with flags (O_RDONLY, or O_WRONLY | O_APPEND | O_CREAT ...; O_NONBLOCK and
// O_CLOEXEC are added) and checks that it is a regular file. Missing (without O_CREAT) is not
// reported; every other failure is, on stderr, naming what the file is for.
SettingsFileOpening openSettingsFile(const std::string& path, int flags, const char* what);

struct SettingsFileText {
  SettingsFileStatus status = SettingsFileStatus::Refused;
  std::string text;
};

// The whole file when it is a regular file of at most maxBytes; refused, with a message on
// stderr, when it is larger or cannot be read.
SettingsFileText readSettingsFile(const std::string& path, std::size_t maxBytes, const char* what);

}  // namespace plyrlink
