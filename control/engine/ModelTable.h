#pragma once
// Model-dependent behaviour: one row per model family, chosen by comparing the player's model
// text with the family names.

#include <cstdint>
#include <string>

#include "link/LinkModelTraits.h"

namespace plyrlink {

// What the operations do differently per model family. A default row is what an unknown model
// (or an empty text, before identification) gets.
struct ModelTraits {
  LinkModelTraits link{};  // link.usbLargePackets also makes requests go in large packets

  // Identification and the link.
  // The port driver's player-model switch goes on.
  bool setsPortModelSwitch = false;
  // The player needs the delayed byte on the parallel port; other models leave the setting alone.
  bool needsDelayedByte = false;
  // The player sits in a docking station, which is asked for its version first.
  bool hasDockingStation = false;
  // The older players need pauses between the steps of a command; the newer answer at once.
  bool pausesBetweenSteps = true;
  // USB transfers go in packets of a fixed size, and in stream mode.
  bool usbFixedPackets = true;
  bool usbStreamMode = true;
  // How many polls without progress a USB transfer waits before giving up.
  uint32_t zeroProgressLimit = 20;
  // A stopped operation aborts the USB pipe on closing the link, and the stop waits this long.
  bool abortsUsbOnStop = false;
  uint32_t stopPauseMs = 8000;
  // Pauses between a request and its reply: identification, ordinary commands, file
  // announcements of uploads (whose reply is also longer).
  uint32_t identifyPauseMs = 0;
  uint32_t replyPauseMs = 0;
  uint32_t fileInfoReplyPauseMs = 0;
  size_t fileInfoReplyLength = 11;
  uint32_t linkCheckTimeoutMs = 350;
  // The pause after the link closes.
  uint32_t disconnectSettleMs = 0;

  // Status.
  // A listing of the internal memory asks the player's status first, and the status carries
  // the write protection instead of the link check.
  bool asksStatusBeforeListing = false;
  // The status reply is a header and a record of variable length instead of a fixed block...
  bool variableStatus = false;
  // ...and so it is on firmware dated before this (0: on none).
  long variableStatusBeforeDate = 0;
  // The fixed status reply is 139 bytes instead of 141.
  bool shortStatus = false;
  // The status reply's error-correction byte means nothing.
  bool ignoresEccFlag = false;
  // The player keeps a clock the engine may set.
  bool setsClock = false;

  // Names and listings.
  // Names go to the player as given instead of in their 8.3 form.
  bool namesAsGiven = false;
  // The player keeps long names for its files.
  bool keepsLongNames = false;
  // A name ending in "MPx" and the same name ending in "SMx" are the same file.
  bool mpSmNamesAlike = false;
  // Sub-directories are listed by their path instead of entered first.
  bool listsByPath = false;
  // Commands in a sub-directory enter it first with a change of directory.
  bool changesDirectory = false;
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
  // The rename reply is a short frame with a mark instead of the echoed request.
  bool markedRenameReply = false;
  // The pauses around a sub-directory listing: before the request and before the data.
  uint32_t subListingRequestPauseMs = 0;
  uint32_t subListingDataPauseMs = 0;
  // The player rebuilds its directory after every change and answers late in proportion to
  // its listing: the waits around listings, writes, erases and renames grow with it.
  bool slowDirectory = false;

  // Uploads and writes.
  // Uploads are announced in the old short form: the docking station is asked first and the
  // data ends with '.'.
  bool oldUploadAnnouncement = false;
  // The first firmware's announcement of the old form carries no date and time.
  bool firstFirmwareOmitsStamp = false;
  // Off USB, the player acknowledges every block of an upload.
  bool acknowledgesBlocks = false;
  // The directory is listed again before an upload is announced.
  bool relistsBeforeUpload = false;
  // The pause before the data of an upload.
  uint32_t uploadDataPauseMs = 0;
  // The player does not list again after an upload: the file joins the stored listing.
  bool addsUploadToListing = false;
  // The pause when an upload is over.
  uint32_t uploadFinishPauseMs = 0;
  // A song's title is drawn as an image and uploaded with it.
  bool drawsTitleImages = false;
  // After a write the link is closed and opened again and the root listed afresh.
  bool reconnectsAfterWrite = false;
  // The pause after the last block of a write.
  uint32_t writeSettleMs = 0;
  // The player knows the physical block commands (past its first release).
  bool knowsBlockCommands = false;
  // A format of the internal memory is followed by the coder's tables.
  bool rewritesCodecTablesAfterFormat = false;
  // The erase wait on the third attempt (0: the usual one).
  uint32_t thirdAttemptEraseWaitMs = 0;

  // Downloads.
  // Downloads come in 512-byte blocks whatever size the player's reply announces.
  bool downloadsInUnitBlocks = false;
  // Firmware dated up to this answers song information in the early, shorter form (0: none).
  long earlySongInfoUntilDate = 0;
  // VOC files received are the player's voice data and are converted like SC4 files.
  bool convertsVocFiles = false;
};

// True when text begins with name (case-sensitive).
bool modelMatches(const std::string& text, const char* name);
// The row for the model text.
ModelTraits traitsForModel(const std::string& model);
// The row as it applies on a link of this kind: USB carries no block acknowledgements.
ModelTraits traitsOnLink(const std::string& model, int linkKind);

}  // namespace plyrlink
