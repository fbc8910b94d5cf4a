// The player's current directory, and the names the engine makes and compares.

#include "FileNames.h"
#include "PlayerEngine.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr size_t kChangeDirReplyLength = 6;
// The frame carries the path length in one byte and its own length as P + 5 in one byte.
constexpr size_t kMaxChangeDirPath = 250;
}  // namespace

int PlayerEngine::CompareNames(const std::string& a, const std::string& b) const {
  // The qualification is needed: without it the member hides the free function of the same name.
  return plyrlink::CompareNames(a, b, model.mpSmNamesAlike);
}

void PlayerEngine::base_MakeUniqueName(int memory, std::string& out, const std::string& name,
                                       int max) {
  // Passes the same mpSmNamesAlike switch as CompareNames, so making and comparing names follow
  // one rule.
  out = uniqueName(name, max, fileList(memory), model.mpSmNamesAlike);
}

// Returns 1 on success and 0 once an error has been reported. The card checks come first, so a
// missing or unusable card is reported before anything is sent.
int PlayerEngine::base_ChangeDir(int memory, const std::string& path) {
  if (memory == kCardMemory) {
    if (!process_.cardPresent) {
      ReportError(err::kNoCard, msg::kNoCard);
      return 0;
    }
    if (process_.cardUnusable) {
      ReportError(err::kCardUnusable, msg::kCardUnusable);
      return 0;
    }
  }
  const std::string target = shortDirectoryPath(path);
  // The shortened path is what counts. At 250 bytes the frame length is 255, the most one byte
  // holds; 251 is refused before the cast below could matter.
  if (target.size() > kMaxChangeDirPath) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }
  Frame frame;
  frame.add(memoryByte(memory)).add(uint8_t{0xE2}).add(static_cast<uint8_t>(target.size()));
  frame.add(target);
  ReportProgress(msg::kWait);
  link_.transfer.usbCommandPhase = true;
  const std::vector<uint8_t>& bytes = frame.bytes();
  if (!SendBytes(bytes.data(), bytes.size())) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }
  uint8_t reply[kChangeDirReplyLength] = {};
  if (!ReceiveBytes(reply, sizeof reply)) {
    ReportError(err::kPortNotStable, msg::kLptNotStable);
    return 0;
  }
  // All six bytes are read, but only the fifth decides: anything other than 0 there is a failure.
  if (reply[4] != 0) {
    ReportError(err::kPortNotStable, msg::kChangeDirFailure);
    return 0;
  }
  ReportProgress(msg::kReady);
  return 1;
}

}  // namespace plyrlink
