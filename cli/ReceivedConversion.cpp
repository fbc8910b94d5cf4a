#include "ReceivedConversion.h"

#include <utility>

namespace plyr {

ReceivedConversion::ReceivedConversion(std::filesystem::path target)
    : target_(std::move(target)), file_(target_) {}

std::filesystem::path ReceivedConversion::commit(std::time_t modified) {
  // The conversion may rename the file (X.SC4 becomes X.WAV); it keeps the target's folder.
  const std::string written = file_.onlyFile();
  if (written.empty() || !file_.moveOut(written, modified)) return {};
  return target_.parent_path() / written;
}

}  // namespace plyr
