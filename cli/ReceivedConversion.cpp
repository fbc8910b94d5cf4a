#include "ReceivedConversion.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "ReceivedFile.h"

namespace plyr {

ReceivedConversion::ReceivedConversion(std::filesystem::path target) : target_(std::move(target)) {}

ReceivedConversion::~ReceivedConversion() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool ReceivedConversion::open() {
  std::filesystem::path parent = target_.parent_path();
  if (parent.empty()) parent = ".";
  const std::string pattern =
      (parent / ("." + target_.filename().string() + ".part-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return false;
  folder_ = name.data();
  return true;
}

std::string ReceivedConversion::receivePath() const {
  return (folder_ / target_.filename()).string();
}

std::filesystem::path ReceivedConversion::commit(std::time_t modified) {
  std::error_code error;
  std::filesystem::path written;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    if (!entry.is_regular_file(error)) return {};
    written = entry.path();
    ++files;
  }
  if (error || files != 1) return {};
  // The conversion may rename the file (X.SC4 becomes X.WAV); it keeps the target's folder.
  const std::filesystem::path final = target_.parent_path() / written.filename();
  finishReceivedFile(written.string(), modified);
  std::filesystem::rename(written, final, error);
  return error ? std::filesystem::path() : final;
}

}  // namespace plyr
