/*
 * Numbers failures twice: namespace err holds the codes, 1 to 131, and namespace msg the message
 * ids, from 1001 up. A report joins one of each, as when LinkTransfer hands err::kDirection and
 * msg::kDirectionFailure to its host's reportError. The functions ahead of the two lists work on
 * such pairs, or on the code alone where retrying is concerned. Both numbers are plain ints, so a
 * pair passed in the wrong order still compiles.
 */
#pragma once
// The error codes the engine reports and the message ids that go with each of them.

#include <cstdint>

namespace plyrlink {

// Code and message id are stored side by side because neither can be computed from the other:
// LinkTransfer reports 42 with 1013 and 101 with 1142, which share no common offset.
struct ErrorPair {
  int code;
  int messageId;  // 0: the code goes with a text of its own rather than a message id
};

// Every (code, message) pair the engine may report.
const ErrorPair* errorPairs(int& count);
// Takes both numbers because the combination is what counts: two values can each appear in the
// lists below without belonging together.
bool isKnownErrorPair(int code, int messageId);
// Codes after which the control does not try an operation again.
bool isNoRetryCode(int code);

namespace err {
// Groups go by operation and the values inside them follow no order, so check a new code against
// the whole namespace; the compiler accepts two names with the same value.
constexpr int kPortNotStable = 35;
// LinkTransfer reports this with msg::kNegotiationFailure when a parallel-port call returns
// kPortNegotiationFailed. A write then also closes the link, while a read does not.
constexpr int kNegotiation = 42;
// In LinkTransfer this covers a failed turn to forward, before or during a write, as well as a
// read that returns kPortDirectionFailed.
constexpr int kDirection = 101;
constexpr int kNoAck = 9;
// msg::kIllegalAck is 1039, a different number under the same name. Many names stand in both
// namespaces, so keep the err:: or msg:: prefix: with both namespaces opened by using, the bare
// name is ambiguous.
constexpr int kIllegalAck = 21;
constexpr int kCannotConnect = 60;
constexpr int kStationRequest = 81;
constexpr int kStationReply = 78;
constexpr int kPlayerRequest = 83;
constexpr int kPlayerReply = 79;
// Listing, status and settings.
constexpr int kCannotProcess = 5;
constexpr int kIllegalFileInfo = 27;
// Codes 28 to 31 are spread over three groups: this one, kNoSendMemory, kInsufficientSpace and
// kTargetFull. Their namesakes in msg are 1053, 1035, 1033 and 1110, so the order is not kept
// there.
constexpr int kInsufficientMemory = 28;
constexpr int kMemoryChanged = 32;
constexpr int kInvalidStatus = 34;
constexpr int kNoCard = 51;
constexpr int kPlayerBusy = 56;
constexpr int kPlayerDisconnected = 57;
constexpr int kEmptyFile = 62;
constexpr int kUnableToExecute = 64;
constexpr int kFileInfo = 73;
constexpr int kOpenFile = 76;
constexpr int kFileInfoReply = 82;
constexpr int kCardUnusable = 123;
constexpr int kChangeDir = 130;
constexpr int kDateTime = 131;
// Sending a file and its data blocks.
constexpr int kSendBlock = 15;
constexpr int kStationCheckSend = 16;
constexpr int kStationCheckReply = 17;
constexpr int kNoSendMemory = 29;
constexpr int kInsufficientSpace = 30;
constexpr int kFileExists = 47;
constexpr int kFileInfoSend = 88;
constexpr int kWriteProtected = 103;
constexpr int kRootDirFull = 127;
// Receiving a file.
constexpr int kFileMissing = 55;
constexpr int kCreatePcFile = 63;
constexpr int kFinalData = 80;
constexpr int kNoSongInfo = 125;
constexpr int kSameFileOnTarget = 48;
constexpr int kTargetFull = 31;
// Physical blocks and firmware.
constexpr int kConfirm = 3;
constexpr int kSuspiciousEnding = 52;
// The values do not show the step: for reads the acknowledgement is 65, the end 67 and the block
// 77, for writes the end is 68, the acknowledgement 71 and the block 92. Compare by name, not by
// range.
constexpr int kReadBlockAck = 65;
constexpr int kReadBlockEnd = 67;
constexpr int kWriteBlockEnd = 68;
constexpr int kWriteBlockAck = 71;
constexpr int kReadBlock = 77;
constexpr int kBlockRequest = 84;
constexpr int kWriteBlockRequest = 86;
constexpr int kWriteBlock = 92;
// Deleting, replacing, directories and renaming.
constexpr int kBadName = 1;
constexpr int kEraseMissing = 4;
constexpr int kRenameAck = 7;
constexpr int kReplaceAck = 8;
constexpr int kDuplicateName = 14;
constexpr int kEraseFailure = 18;
constexpr int kRenameFailure = 44;
constexpr int kReplaceFailure = 45;
constexpr int kDeleteSend = 89;
constexpr int kMakeDir = 104;
constexpr int kRemoveDir = 105;
constexpr int kDirExists = 126;
// Formatting.
constexpr int kFormatAck = 6;
constexpr int kFormatFailure = 20;
}  // namespace err

namespace msg {
// Some ids here, such as this one, kStopping and kStopped, have no namesake in err, so the
// presence of an id does not imply an error code.
constexpr int kConnecting = 1001;
constexpr int kPortBusy = 1007;
constexpr int kNoHandle = 1009;
constexpr int kNoMessage = 1010;
constexpr int kUnableAcquirePort = 1011;
constexpr int kDmaError = 1012;
constexpr int kNegotiationFailure = 1013;
constexpr int kTerminationFailure = 1014;
constexpr int kCannotProcess = 1015;
constexpr int kNeedsEcpOrBidirectional = 1018;
constexpr int kPortNotStable = 1019;
constexpr int kUnableToConnect = 1021;
constexpr int kCannotReceiveAck = 1022;
constexpr int kIllegalAck = 1039;
constexpr int kPlayerRequest = 1126;
constexpr int kPlayerReply = 1127;
constexpr int kStationRequest = 1128;
constexpr int kStationReply = 1129;
constexpr int kCloseOtherApplication = 1134;
constexpr int kCloseOtherOrEcpEmulation = 1135;
constexpr int kDirectionFailure = 1142;
constexpr int kStopping = 1191;
constexpr int kStopped = 1192;
// Listing, status and settings.
constexpr int kUnableToExecute = 1023;
constexpr int kEmptyFile = 1024;
constexpr int kReady = 1026;
constexpr int kPlayerDisconnected = 1027;
constexpr int kUnableToOpen = 1028;
constexpr int kNoFileInfo = 1031;
constexpr int kIllegalFileInfo = 1034;
// A separate id from kPortNotStable, 1019, although err has just the one code kPortNotStable, 35.
constexpr int kLptNotStable = 1038;
constexpr int kRequestFileInfo = 1052;
constexpr int kInsufficientMemory = 1053;
constexpr int kPlayerBusy = 1054;
constexpr int kMemoryChanged = 1055;
constexpr int kNoCard = 1059;
constexpr int kGettingStatus = 1130;
constexpr int kStatusRequest = 1131;
constexpr int kStatusReply = 1132;
constexpr int kInvalidStatus = 1133;
constexpr int kReceivingFileInfo = 1136;
constexpr int kSetVolumeLabel = 1173;
constexpr int kSendingKey = 1178;
constexpr int kCardUnusable = 1180;
constexpr int kWait = 1188;
constexpr int kChangeDirFailure = 1190;
constexpr int kSetDateTime = 1193;
constexpr int kDateTimeSend = 1194;
// Sending a file and its data blocks.
constexpr int kSending = 1025;
constexpr int kFileInfoSend = 1030;
constexpr int kSameFileExists = 1032;
constexpr int kInsufficientSpace = 1033;
constexpr int kNoSendMemory = 1035;
constexpr int kStationCheckSend = 1036;
constexpr int kStationCheckReply = 1037;
constexpr int kErrorAfterSent = 1041;
constexpr int kFileNotFound = 1044;
constexpr int kWriteProtected = 1144;
constexpr int kRootDirFull = 1187;
// Receiving a file.
constexpr int kCreatePcFile = 1061;
constexpr int kReadingFileInfo = 1062;
constexpr int kRequestFileInfoFailed = 1063;
constexpr int kFileMissing = 1066;
constexpr int kSendingSignal = 1067;
constexpr int kCopying = 1068;
constexpr int kFinalData = 1069;
// Song information.
constexpr int kRetrievingSongInfo = 1182;
constexpr int kNoSongInfo = 1183;
// Memory-to-memory transfer.
constexpr int kSameFileOnTarget = 1109;
constexpr int kTargetFull = 1110;
constexpr int kLoadSignal = 1111;
constexpr int kProcessing = 1112;
// Physical blocks and firmware.
constexpr int kSuspiciousEnding = 1040;
constexpr int kConfirm = 1075;
constexpr int kReadingBlock = 1116;
// Ids 1117 to 1120 run request, acknowledgement, block, end, and the write ids 1122 to 1125 repeat
// that order five higher.
constexpr int kReadBlockRequest = 1117;
constexpr int kReadBlockAck = 1118;
constexpr int kReadBlock = 1119;
constexpr int kReadBlockEnd = 1120;
constexpr int kWritingBlock = 1121;
constexpr int kWriteBlockRequest = 1122;
constexpr int kWriteBlockAck = 1123;
constexpr int kWriteBlock = 1124;
constexpr int kWriteBlockEnd = 1125;
// Deleting, replacing, directories and renaming.
constexpr int kErasing = 1042;
constexpr int kDeleteSend = 1043;
constexpr int kEraseFailure = 1045;
constexpr int kRenaming = 1049;
constexpr int kRenameFailure = 1050;
constexpr int kRenameAck = 1051;
constexpr int kAbnormalName = 1064;
constexpr int kDuplicateName = 1065;
constexpr int kReplacing = 1082;
constexpr int kReplaceFailure = 1083;
constexpr int kReplaceAck = 1084;
constexpr int kMakingDir = 1156;
constexpr int kMakeDirFailure = 1157;
constexpr int kRemovingDir = 1158;
constexpr int kRemoveDirFailure = 1159;
constexpr int kExtensionChange = 1185;
constexpr int kDirExists = 1186;
// Formatting.
constexpr int kFormatting = 1046;
constexpr int kFormatFailure = 1047;
constexpr int kFormatAck = 1048;
}  // namespace msg

}  // namespace plyrlink
