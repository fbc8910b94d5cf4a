/*
 * Turns a player's model text into one value holding the traits that apply to it. Each family is a
 * compile-time constant naming just its departures from the defaults, and kModels pairs these
 * constants, or variants derived from them, with name prefixes. traitsForModel walks the rows in
 * order and returns a copy of the first match, or plain defaults; traitsOnLink starts from that
 * copy and adjusts it for the kind of link. Nothing here changes at run time, so lookups can come
 * in any order.
 */
#include "ModelTable.h"

#include <cstring>

#include "link/LinkState.h"

namespace plyrlink {

namespace {

// The families; a field left out keeps its default (ModelTraits).

constexpr ModelTraits kKlb{
    .link = {.usbLargePackets = true, .usbWholeBuffer = true, .usbPollStepMs = 2000},
    .pausesBetweenSteps = false,
    .usbStreamMode = false,
    .asksStatusBeforeListing = true,
    .variableStatus = true,
    .namesAsGiven = true,
    .keepsLongNames = true,
    .listsByPath = true,
};

// Designated initializers must follow the declaration order in ModelTraits, so a new trait goes in
// at the place the struct gives it. pausesBetweenSteps is left out and so stays on, in addition to
// the longer waits set here.
constexpr ModelTraits kQxRa{
    .link = {.timeoutPauseMs = 400},
    .needsDelayedByte = true,
    .zeroProgressLimit = 12,
    .identifyPauseMs = 1200,
    .replyPauseMs = 1000,
    .fileInfoReplyPauseMs = 2500,
    .fileInfoReplyLength = 12,
    .linkCheckTimeoutMs = 2000,
    .asksStatusBeforeListing = true,
    .shortStatus = true,
    .keepsLongNames = true,
    .mpSmNamesAlike = true,
    .rootReservedChars = 260,
    .padsNewShortExtension = true,
    .subListingDataPauseMs = 1000,
    .slowDirectory = true,
    .reconnectsAfterWrite = true,
};

// ParseFileList subtracts reservedBytes from the reported free space and stops at zero: a report
// of 600000 bytes leaves 75712, and one of 500000 leaves 0.
constexpr ModelTraits kQxRb{
    .asksStatusBeforeListing = true,
    .keepsLongNames = true,
    .mpSmNamesAlike = true,
    .reservedBytes = 524288,
    .longNameLimit = 70,
    .acknowledgesBlocks = true,
};

// The other QX-R players.
constexpr ModelTraits kQxR{
    .asksStatusBeforeListing = true,
    .mpSmNamesAlike = true,
};

// listingSizeBigEndian changes how ParseFileList reads an entry's size: the bytes 00 01 00 00 give
// 65536 here, where the other order would give 256.
constexpr ModelTraits kQxL{
    .link = {.smallParallelReads = true},
    .setsPortModelSwitch = true,
    .needsDelayedByte = true,
    .hasDockingStation = true,
    .disconnectSettleMs = 500,
    .listingSizeBigEndian = true,
    .padsOldNameExtension = true,
    .subListingRequestPauseMs = 200,
    .subListingDataPauseMs = 1000,
    .oldUploadAnnouncement = true,
    .acknowledgesBlocks = true,
    .relistsBeforeUpload = true,
    .uploadDataPauseMs = 500,
    .addsUploadToListing = true,
    .writeSettleMs = 5500,
    .knowsBlockCommands = true,
    .rewritesCodecTablesAfterFormat = true,
    .downloadsInUnitBlocks = true,
};

// variableStatusBeforeDate and shortStatus do not conflict: the second describes the fixed reply,
// which firmware from the given date onwards sends.
constexpr ModelTraits kT37{
    .pausesBetweenSteps = false,
    .usbFixedPackets = false,
    .asksStatusBeforeListing = true,
    .variableStatusBeforeDate = 20000312,
    .shortStatus = true,
    .ignoresEccFlag = true,
    .mpSmNamesAlike = true,
    .dropsBookmark = true,
    .acknowledgesBlocks = true,
    .earlySongInfoUntilDate = 20000310,
};

// dropsBookmark makes ParseFileList leave BOOKMARK.DAT out, so the stored count can be lower than
// the number of files the player sent.
constexpr ModelTraits kQx270{
    .pausesBetweenSteps = false,
    .usbFixedPackets = false,
    .asksStatusBeforeListing = true,
    .shortStatus = true,
    .ignoresEccFlag = true,
    .dropsBookmark = true,
    .acknowledgesBlocks = true,
};

constexpr ModelTraits kQx51{
    .pausesBetweenSteps = false,
    .asksStatusBeforeListing = true,
    .keepsLongNames = true,
    .longNameLimit = 70,
    .padsNewShortExtension = true,
};

constexpr ModelTraits kQx360v{
    .pausesBetweenSteps = false,
    .asksStatusBeforeListing = true,
    .keepsLongNames = true,
    .markedRenameReply = true,
    .convertsVocFiles = true,
};

constexpr ModelTraits kWrtK450{
    .keepsLongNames = true,
    .rootEntryLimit = 98,
};

constexpr ModelTraits kVz{
    .addsUploadToListing = true,
    .uploadFinishPauseMs = 500,
    .thirdAttemptEraseWaitMs = 3000,
};

constexpr ModelTraits kZePl{
    .hasDockingStation = true,
    .listingSizeBigEndian = true,
    .oldUploadAnnouncement = true,
    .acknowledgesBlocks = true,
};

constexpr ModelTraits kVeka{
    .usbStreamMode = false,
    .asksStatusBeforeListing = true,
    .mpSmNamesAlike = true,
    .acknowledgesBlocks = true,
};

// stopPauseMs drops from the default 8000 to 200 together with abortsUsbOnStop; the families below
// that set one also set the other.
constexpr ModelTraits kDvo{
    .pausesBetweenSteps = false,
    .usbFixedPackets = false,
    .abortsUsbOnStop = true,
    .stopPauseMs = 200,
    .asksStatusBeforeListing = true,
    .keepsLongNames = true,
    .changesDirectory = true,
    .acknowledgesBlocks = true,
};

constexpr ModelTraits kQx48v{
    .pausesBetweenSteps = false,
    .usbFixedPackets = false,
    .abortsUsbOnStop = true,
    .stopPauseMs = 200,
    .asksStatusBeforeListing = true,
    .setsClock = true,
    .keepsLongNames = true,
    .changesDirectory = true,
    .drawsTitleImages = true,
};

// usbFixedPackets and changesDirectory keep their defaults here, unlike in kQx48v and kQx820, so
// these rows are not interchangeable.
constexpr ModelTraits kQx63{
    .pausesBetweenSteps = false,
    .abortsUsbOnStop = true,
    .stopPauseMs = 200,
    .asksStatusBeforeListing = true,
    .keepsLongNames = true,
};

constexpr ModelTraits kQx820{
    .pausesBetweenSteps = false,
    .usbFixedPackets = false,
    .abortsUsbOnStop = true,
    .stopPauseMs = 200,
    .asksStatusBeforeListing = true,
    .keepsLongNames = true,
    .changesDirectory = true,
    .drawsTitleImages = true,
};

// Variants of a family that differ in one trait.
constexpr ModelTraits mpSmNamesAlike(ModelTraits t, bool alike) {
  // The parameter is a copy, so the family constant stays as it is. The flag works both ways:
  // QX-RAT switches off what kQxRa sets, WRT-K450S switches on what kWrtK450 leaves off.
  t.mpSmNamesAlike = alike;
  return t;
}

constexpr ModelTraits omitsFirstStamp(ModelTraits t) {
  t.firstFirmwareOmitsStamp = true;
  return t;
}

struct ModelRow {
  const char* name;
  // The row applies to exactly this model text instead of every text it begins.
  bool wholeText;
  ModelTraits traits;
};

// The first row that matches applies, so a variant stands before its family.
constexpr ModelRow kModels[] = {
    {"KLB", false, kKlb},
    {"QX-RAT", false, mpSmNamesAlike(kQxRa, false)},
    {"QX-RAW", false, mpSmNamesAlike(kQxRa, false)},
    {"QX-RA", false, kQxRa},
    {"QX-RBT", false, mpSmNamesAlike(kQxRb, false)},
    {"QX-RBW", false, mpSmNamesAlike(kQxRb, false)},
    {"QX-RB", false, kQxRb},
    {"QX-R", false, kQxR},
    {"QX-L75", true, omitsFirstStamp(kQxL)},
    {"QX-L", false, kQxL},
    {"T37", false, kT37},
    {"QX-270", false, kQx270},
    {"QX-51", false, kQx51},
    {"QX-360V", false, kQx360v},
    {"WRT-K450S", false, mpSmNamesAlike(kWrtK450, true)},
    {"WRT-K450", false, kWrtK450},
    {"VZ", false, kVz},
    {"Ze-PL", false, kZePl},
    {"VEKA", false, kVeka},
    {"DVOSM2", false, mpSmNamesAlike(kDvo, true)},
    {"DVO", false, kDvo},
    {"QX-48VSM2", false, mpSmNamesAlike(kQx48v, true)},
    {"QX-48V", false, kQx48v},
    {"QX-63SM2", false, mpSmNamesAlike(kQx63, true)},
    {"QX-63", false, kQx63},
    {"QX-820SM2", false, mpSmNamesAlike(kQx820, true)},
    {"QX-820", false, kQx820},
};

}  // namespace

bool modelMatches(const std::string& text, const char* name) {
  // compare clamps the length to what text has, so a text shorter than name, such as "QX" against
  // "QX-R", is unequal rather than out of range.
  return text.compare(0, std::strlen(name), name) == 0;
}

ModelTraits traitsForModel(const std::string& model) {
  for (const ModelRow& row : kModels) {
    // "QX-RAT2" stops at the QX-RAT row and never reaches QX-RA or QX-R, which it also begins
    // with. "QX-L75" must be equal to take its own row, so "QX-L750" falls through to QX-L.
    if (row.wholeText ? model == row.name : modelMatches(model, row.name)) return row.traits;
  }
  return ModelTraits{};
}

ModelTraits traitsOnLink(const std::string& model, int linkKind) {
  ModelTraits t = traitsForModel(model);
  // Cleared after the lookup, so it overrides whatever the family says; on other links the row's
  // value stands.
  if (linkKind == kLinkUsb) t.acknowledgesBlocks = false;
  return t;
}

}  // namespace plyrlink
