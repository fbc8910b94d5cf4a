#include "RegistryFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/TrimBlanks.h"

namespace plyrlink {

namespace {
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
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
  sections_.clear();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return !error;
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TrimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections_.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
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
  if (error) return false;
  const std::string temporary = path + ".new." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    for (const Section& section : sections_) {
      out << '[' << section.first << "]\n";
      for (const auto& [key, value] : section.second) out << key << '=' << value << '\n';
      out << '\n';
    }
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

std::optional<std::string> RegistryFile::value(const std::string& section,
                                               const std::string& key) const {
  for (const Section& s : sections_) {
    if (s.first != section) continue;
    for (const auto& [k, v] : s.second)
      if (k == key) return v;
  }
  return std::nullopt;
}

void RegistryFile::setSection(const std::string& section,
                              std::vector<std::pair<std::string, std::string>> values) {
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
