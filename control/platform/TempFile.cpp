#include "TempFile.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cstdlib>
#include <vector>

namespace plyrlink {

namespace {
constexpr char kPrefix[] = "~!~";
}

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

TempFile createTempFile() {
  std::string pattern = temporaryDirectory();
  if (pattern.back() != '/') pattern += '/';
  pattern += kPrefix;
  pattern += "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  TempFile temp;
  temp.file = FileHandle(::mkostemp(name.data(), O_CLOEXEC));
  if (temp.file.isOpen()) temp.path = name.data();
  return temp;
}

}  // namespace plyrlink
