#include "ReceivedConversion.h"

#include <utility>

namespace plyr {

ReceivedConversion::ReceivedConversion(std::filesystem::path target)
    : file_(std::move(target)) {}

std::filesystem::path ReceivedConversion::commit(std::time_t modified) {
  // The conversion may rename the file (X.SC4 becomes X.WAV); it keeps the target's folder. A
  // device or FIFO as the target takes the converted file whatever its name.
  const std::string written = file_.onlyFile();
  const std::filesystem::path& target = file_.target();
  const std::string as = file_.intoNode() ? target.filename().string() : written;
  if (written.empty() || !file_.moveOut(written, as, modified)) return {};
  return target.parent_path() / as;
}

}  // namespace plyr
