/*
 * Keeps the registry in memory as a list of named sections, each with its key and value pairs in
 * file order, and moves it between that list and the INI file. load parses the text into the list,
 * the lookups and edits touch the list alone, and save writes the whole list back, so a change
 * reaches the disk only through save. Because save replaces the entire file, a caller that edits
 * must load first to keep the sections of other controls.
 */
#include "RegistryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "engine/TrimBlanks.h"
#include "platform/SettingsFile.h"

namespace plyrlink {

namespace {
// Far more than the sections of every control a machine could hold.
constexpr std::size_t kLargestRegistry = 1 << 20;
constexpr const char* kWhat = "registry file";

// An empty variable counts as unset, so an empty PLYRLINK_REGISTRY falls through to XDG_DATA_HOME,
// and an empty XDG_DATA_HOME to HOME.
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// write may take only part of the text or be interrupted by a signal; done counts what has gone
// out and the loop resumes from there.
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void complain(const std::string& path, const char* doing, int error) {
  std::fprintf(stderr, "plyrlink: %s %s: %s: %s\n", kWhat, path.c_str(), doing,
               std::strerror(error));
}

// A new file beside path that no other writer uses, created with the usual permissions.
int createTemporary(const std::string& path, std::string& temporary) {
  // The process id keeps processes apart and the counter keeps threads and repeated saves apart;
  // O_EXCL notices a leftover file of the same name, and the next number is tried.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

std::string registryFilePath() {
  if (const char* path = setting("PLYRLINK_REGISTRY")) return path;
  std::filesystem::path base;
  if (const char* data = setting("XDG_DATA_HOME"))
    base = data;
  else if (const char* home = setting("HOME"))
    base = std::filesystem::path(home) / ".local" / "share";
  else
    return {};
  return (base / "plyrlink" / "registry.ini").string();
}

bool RegistryFile::load(const std::string& path) {
  // Cleared before reading, so a failed load leaves no sections; a caller must not save after a
  // false return, or an empty registry replaces the file.
  sections_.clear();
  const SettingsFileText file = readSettingsFile(path, kLargestRegistry, kWhat);
  if (file.status == SettingsFileStatus::Missing) return true;
  if (file.status != SettingsFileStatus::Opened) return false;
  std::istringstream in(file.text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TrimBlanks(line);
    // Comments and blank lines are not stored, so a load followed by a save drops them.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // "[ProgID X]" gives the name "ProgID X"; a lone "[" fails the second test, so the length
    // passed to substr cannot go below 0.
    if (line.front() == '[' && line.back() == ']') {
      sections_.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    // Split at the first sign, so "a=b=c" gives key "a" and value "b=c". Lines without one, or
    // ahead of the first section, are skipped.
    const size_t equals = line.find('=');
    if (equals == std::string::npos || sections_.empty()) continue;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    TrimBlanks(key);
    TrimBlanks(value);
    sections_.back().second.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

bool RegistryFile::save(const std::string& path) const {
  std::error_code error;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error) {
    complain(path, "cannot make its folder", error.value());
    return false;
  }
  std::string text;
  for (const Section& section : sections_) {
    text += '[' + section.first + "]\n";
    for (const auto& [key, value] : section.second) text += key + '=' + value + '\n';
    text += '\n';
  }
  // Written beside the old file and renamed over it, so that readers see the old or the new
  // registry whole, and a crash leaves one of them.
  std::string temporary;
  const int fd = createTemporary(path, temporary);
  if (fd < 0) {
    complain(path, "cannot write", errno);
    return false;
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  // close may change errno, so the error of the write is kept first; when only close failed, its
  // own errno is reported.
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    complain(path, "cannot write", written ? errno : writeError);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    complain(path, "cannot replace", errno);
    ::unlink(temporary.c_str());
    return false;
  }
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a folder that cannot be opened does not fail the
  // save.
  if (dir >= 0) {
    ::fsync(dir);  // the rename itself reaches the disk
    ::close(dir);
  }
  return true;
}

std::optional<std::string> RegistryFile::value(const std::string& section,
                                               const std::string& key) const {
  // The first match wins; if a section name occurs twice, a key absent from the first is still
  // looked for in the second.
  for (const Section& s : sections_) {
    if (s.first != section) continue;
    for (const auto& [k, v] : s.second)
      if (k == key) return v;
  }
  return std::nullopt;
}

void RegistryFile::setSection(const std::string& section,
                              std::vector<std::pair<std::string, std::string>> values) {
  // Replaces the first section of that name where it stands; a new one goes to the end of the
  // file.
  for (Section& s : sections_) {
    if (s.first == section) {
      s.second = std::move(values);
      return;
    }
  }
  sections_.push_back({section, std::move(values)});
}

bool RegistryFile::removeSection(const std::string& section) {
  return std::erase_if(sections_, [&](const Section& s) { return s.first == section; }) > 0;
}

}  // namespace plyrlink
