#pragma once
// Model-dependent behaviour, chosen by comparing the player's model text with known names.

#include <cstdint>
#include <string>

#include "link/LinkModelTraits.h"

namespace plyrlink {

// What the operations do differently per model family, looked up by the model text alone (an
// empty text, before identification, gives the defaults).
struct ModelTraits {
  LinkModelTraits link;  // link.usbLargePackets also makes requests go in large packets
  // Names go to the player as given instead of in their 8.3 form.
  bool namesAsGiven = false;
  // The status reply is a header and a record of variable length instead of a fixed block...
  bool variableStatus = false;
  // ...and so it is on firmware dated before this (0: on none).
  long variableStatusBeforeDate = 0;
  // The fixed status reply is 139 bytes instead of 141.
  bool shortStatus = false;
  // The status reply's error-correction byte means nothing.
  bool ignoresEccFlag = false;
  // Firmware dated up to this answers song information in the early, shorter form (0: none).
  long earlySongInfoUntilDate = 0;
  // Listing entries carry no bookmark.
  bool dropsBookmark = false;
  // Listing entries give the file size most significant byte first.
  bool listingSizeBigEndian = false;
  // Free space the player keeps for itself and reports as free.
  uint32_t reservedBytes = 0;
  // The longest long name a new file may get.
  int longNameLimit = 80;
  // The root directory takes no more entries than this (0: limited by its bytes).
  int32_t rootEntryLimit = 0;
  // Root directory characters the player keeps for itself.
  int32_t rootReservedChars = 0;
  // A renamed file's new short name gets its extension padded with blanks.
  bool padsNewShortExtension = false;
  // A renamed file's old name goes with its extension padded.
  bool padsOldNameExtension = false;
  // The player knows the physical block commands (past its first release).
  bool knowsBlockCommands = false;
  // Pauses between a request and its reply: identification, ordinary commands, file
  // announcements of uploads (whose reply is also longer).
  uint32_t identifyPauseMs = 0;
  uint32_t replyPauseMs = 0;
  uint32_t fileInfoReplyPauseMs = 0;
  size_t fileInfoReplyLength = 11;
  uint32_t linkCheckTimeoutMs = 350;
  // The pause after the link closes.
  uint32_t disconnectSettleMs = 0;
  // The pauses around a sub-directory listing: before the request and before the data.
  uint32_t subListingRequestPauseMs = 0;
  uint32_t subListingDataPauseMs = 0;
  // The player rebuilds its directory after every change and answers late in proportion to
  // its listing: the waits around listings, writes, erases and renames grow with it.
  bool slowDirectory = false;
  // After a write the link is closed and opened again and the root listed afresh.
  bool reconnectsAfterWrite = false;
  // The pause after the last block of a write.
  uint32_t writeSettleMs = 0;
  // The directory is listed again before an upload is announced.
  bool relistsBeforeUpload = false;
  // The pause before the data of an upload.
  uint32_t uploadDataPauseMs = 0;
  // The player does not list again after an upload: the file joins the stored listing.
  bool addsUploadToListing = false;
  // The pause when an upload is over.
  uint32_t uploadFinishPauseMs = 0;
  // A format of the internal memory is followed by the coder's tables.
  bool rewritesCodecTablesAfterFormat = false;
  // The erase wait on the third attempt (0: the usual one).
  uint32_t thirdAttemptEraseWaitMs = 0;
  // VOC files received are the player's voice data and are converted like SC4 files.
  bool convertsVocFiles = false;
  // The rename reply is a short frame with a mark instead of the echoed request.
  bool markedRenameReply = false;
  // The first firmware's upload announcement of the old form carries no date and time.
  bool firstFirmwareOmitsStamp = false;
};

struct ModelSettings {
  int qxlFamily = 0;
  bool setsDelayedByte = false;  // the model needs the delayed byte; others leave it alone
  int blockAck = 0;
  int dockingStation = 0;
  int newFileInfo = 1;
  int mpSmEquivalent = 0;
  int changeDirModels = 0;
  int pathListing = 0;
  int longNames = 0;
  int extraPauses = 1;
  bool usbFixedPackets = true;
  int statusBeforeList = 0;
  bool usbStreamMode = true;
  int titleImageModels = 0;
  std::string fontHeaderTag;
  uint32_t zeroProgressLimit = 20;
  int qx48vModel = 0;
  uint32_t stopPause = 8000;
  int usbCloseHandshake = 0;
  bool portModelFlag = false;
};

// No status request before a listing while it lives, restored however the scope ends.
class StatusRequestSkipped {
 public:
  explicit StatusRequestSkipped(ModelSettings& model)
      : model_(model), saved_(model.statusBeforeList) {
    model_.statusBeforeList = 0;
  }
  ~StatusRequestSkipped() { model_.statusBeforeList = saved_; }
  StatusRequestSkipped(const StatusRequestSkipped&) = delete;
  StatusRequestSkipped& operator=(const StatusRequestSkipped&) = delete;

 private:
  ModelSettings& model_;
  int saved_;
};

// True when text begins with name (case-sensitive).
bool modelMatches(const std::string& text, const char* name);
ModelTraits traitsForModel(const std::string& model);
ModelSettings settingsForModel(const std::string& model, int linkKind);

}  // namespace plyrlink
