/*
 * Holds the user-visible texts in English and Korean and hands them out by id. The table is
 * indexed directly: id minus kFirstMessageId is the position of the row, and a compile-time check
 * refuses a table that breaks this rule. messageText() takes the row, picks the language and cuts
 * the text with cutUtf8() to kMaxMessageBytes. Callers that name no language get the one
 * languageFromLocale() found on the first such call, which then stays for the life of the process.
 */
#include "platform/Messages.h"

#include <array>

#include "platform/Locale.h"

namespace plyrlink {

namespace {

// Progress, status and error texts shown to the user. Texts with printf placeholders keep them;
// the caller formats. Several lines are joined with "\n".
constexpr std::array<MessageEntry, 195> kMessages{{
    {1001, "Connecting...", "연결 중..."},
    {1002, "Disconnecting...", "연결을 끊는 중..."},
    {1003, "Connected.", "연결되었습니다."},
    {1004, "Disconnected.", "연결이 끊어졌습니다."},
    {1005, "Opening the port...", "포트를 여는 중..."},
    {1006, "Closing the port...", "포트를 닫는 중..."},
    {1007, "The port is busy.", "포트가 사용 중입니다."},
    {1008, "The port is not available.", "포트를 사용할 수 없습니다."},
    {1009, "No handle!", "핸들이 없습니다!"},
    {1010, "No message!", "메시지가 없습니다!"},
    {1011, "Unable aquire Port!\nPlease restart your windows.\nOr your system could be damaged.",
     "포트를 확보할 수 없습니다!\n윈도우를 다시 시작하십시오.\n시스템이 손상되었을 수 있습니다."},
    {1012, "DMA error!", "DMA 오류입니다!"},
    {1013, "Port negotiation failure!", "포트 협상에 실패했습니다!"},
    {1014, "Termination failure!", "포트 종료에 실패했습니다!"},
    {1015, "Cannot process!", "처리할 수 없습니다!"},
    {1016, "Unable to release the port!", "포트를 해제할 수 없습니다!"},
    {1017, "Unable to allocate the port!", "포트를 할당할 수 없습니다!"},
    {1018,
     "This application needs ECP or Bidirection mode.\nYou can set LPT port as ECP or "
     "Bidirection in CMOS.\nSee the vendor's manual.",
     "이 프로그램은 ECP 또는 양방향 모드가 필요합니다.\nCMOS 설정에서 LPT 포트를 ECP 또는 "
     "양방향 모드로 설정할 수 있습니다.\n제조사 설명서를 참고하십시오."},
    {1019, "LPT port is not stable. Please retry!", "LPT 포트가 불안정합니다. 다시 시도하십시오!"},
    {1020, "Unable to open the USB device.", "USB 장치를 열 수 없습니다."},
    {1021, "Unable to connect with the player.", "플레이어와 연결할 수 없습니다."},
    {1022, "Cannot receive ACK", "응답(ACK)을 받을 수 없습니다"},
    {1023, "Unable to execute!", "실행할 수 없습니다!"},
    {1024, "Unable to copy the empty file.", "빈 파일은 복사할 수 없습니다."},
    {1025, "Sending...", "보내는 중..."},
    {1026, "Ready...", "준비 완료..."},
    {1027, "The player is disconnected.", "플레이어의 연결이 끊어졌습니다."},
    {1028, "Unable to open \"%s\"", "\"%s\" 파일을 열 수 없습니다"},
    {1029, "Unable to create the file on the PC.", "PC에 파일을 만들 수 없습니다."},
    {1030, "Unable to send file information", "파일 정보를 보낼 수 없습니다"},
    {1031, "Unable to get file information", "파일 정보를 받을 수 없습니다"},
    {1032, "Same file exists", "같은 파일이 이미 있습니다"},
    {1033, "Insufficient space...", "공간이 부족합니다..."},
    {1034, "Illegal file information error!", "잘못된 파일 정보 오류입니다!"},
    {1035, "Insufficient memory space for sending a file",
     "파일을 보내기 위한 메모리 공간이 부족합니다"},
    {1036, "Error on checking Docking Station's status for sending a file",
     "파일을 보내기 위해 도킹 스테이션 상태를 확인하는 중 오류가 발생했습니다"},
    {1037, "Error on receiving Docking Station's status for sending a file",
     "파일을 보내기 위해 도킹 스테이션 상태를 받는 중 오류가 발생했습니다"},
    {1038, "LPT port is not stable! Please retry!", "LPT 포트가 불안정합니다! 다시 시도하십시오!"},
    {1039, "Illegal ACK received", "잘못된 응답(ACK)을 받았습니다"},
    {1040, "Suspecious ending is detected.", "비정상적인 끝부분이 감지되었습니다."},
    {1041, "Error after sent %ld bytes", "%ld 바이트를 보낸 후 오류가 발생했습니다"},
    {1042, "Erasing...", "지우는 중..."},
    {1043, "Unable to send a file information for deleting.",
     "삭제할 파일 정보를 보낼 수 없습니다."},
    {1044, "Can not find the file", "파일을 찾을 수 없습니다"},
    {1045, "Erase failure!", "삭제에 실패했습니다!"},
    {1046, "Formatting...", "포맷하는 중..."},
    {1047, "Format failure!", "포맷에 실패했습니다!"},
    {1048, "Cannot receive ACK for formatting", "포맷 응답(ACK)을 받을 수 없습니다"},
    {1049, "Renaming...", "이름을 바꾸는 중..."},
    {1050, "Rename failure!", "이름 바꾸기에 실패했습니다!"},
    {1051, "Cannot receive ACK for renaming", "이름 바꾸기 응답(ACK)을 받을 수 없습니다"},
    {1052, "Request file information...", "파일 정보를 요청하는 중..."},
    {1053, "Insufficient memory space...", "메모리 공간이 부족합니다..."},
    {1054, "The player is Busy... Try later.",
     "플레이어가 사용 중입니다... 나중에 다시 시도하십시오."},
    {1055, "Internal Flash Memory or SmartMedia Card updated",
     "내장 플래시 메모리 또는 스마트미디어 카드의 내용이 바뀌었습니다"},
    {1056, "Checking the memory...", "메모리를 확인하는 중..."},
    {1057, "Cannot receive ACK for erasing", "삭제 응답(ACK)을 받을 수 없습니다"},
    {1058, "SmartMedia Card is not formatted.", "스마트미디어 카드가 포맷되지 않았습니다."},
    {1059, "SmartMedia Card does not exist in your player.",
     "플레이어에 스마트미디어 카드가 없습니다."},
    {1060, "Unable to read the directory.", "디렉터리를 읽을 수 없습니다."},
    {1061, "Unable to create a file on the path", "해당 경로에 파일을 만들 수 없습니다"},
    {1062, "Reading file information...", "파일 정보를 읽는 중..."},
    {1063, "Unable to request file information", "파일 정보를 요청할 수 없습니다"},
    {1064, "Abnormal file name error!", "비정상적인 파일 이름 오류입니다!"},
    {1065, "Duplicate file name error!", "중복된 파일 이름 오류입니다!"},
    {1066, "The file does not exists", "파일이 없습니다"},
    {1067, "Sending a signal....", "신호를 보내는 중...."},
    {1068, "Copying....", "복사하는 중...."},
    {1069, "Unable to receive the final data.", "마지막 데이터를 받을 수 없습니다."},
    {1070, "Receiving...", "받는 중..."},
    {1071, "Unable to receive the file.", "파일을 받을 수 없습니다."},
    {1072, "Unable to write the received file.", "받은 파일을 저장할 수 없습니다."},
    {1073, "Converting...", "변환하는 중..."},
    {1074, "Unable to convert the voice file.", "음성 파일을 변환할 수 없습니다."},
    {1075, "Confirm error. Please retry!", "확인 오류입니다. 다시 시도하십시오!"},
    {1076, "Transferring...", "전송하는 중..."},
    {1077, "Unable to transfer the file.", "파일을 전송할 수 없습니다."},
    {1078, "Closing the file...", "파일을 닫는 중..."},
    {1079, "Unable to close the file.", "파일을 닫을 수 없습니다."},
    {1080, "Opening a stream...", "스트림을 여는 중..."},
    {1081, "Unable to open a stream.", "스트림을 열 수 없습니다."},
    {1082, "Replacing...", "위치를 바꾸는 중..."},
    {1083, "Replace failure!", "위치 바꾸기에 실패했습니다!"},
    {1084, "Cannot receive ACK for replacing!", "위치 바꾸기 응답(ACK)을 받을 수 없습니다!"},
    {1085, "Writing decoding data.", "디코딩 데이터를 쓰는 중."},
    {1086, "Writing decoding data..", "디코딩 데이터를 쓰는 중.."},
    {1087, "Writing decoding data...", "디코딩 데이터를 쓰는 중..."},
    {1088, "Unable to request writing voice data", "음성 데이터 쓰기를 요청할 수 없습니다"},
    {1089, "Unable to get ACK writing voice data", "음성 데이터 쓰기 응답(ACK)을 받을 수 없습니다"},
    {1090, "Unable to write decoding data!", "디코딩 데이터를 쓸 수 없습니다!"},
    {1091, "Unable to get ACK while writing decoding data",
     "디코딩 데이터를 쓰는 중 응답(ACK)을 받을 수 없습니다"},
    {1092, "Illegal ACK received while writing decoding data",
     "디코딩 데이터를 쓰는 중 잘못된 응답(ACK)을 받았습니다"},
    {1093, "Unable to write the final decoding data", "마지막 디코딩 데이터를 쓸 수 없습니다"},
    {1094, "Unable to get the final ACK while writing decoding data",
     "디코딩 데이터를 쓰는 중 마지막 응답(ACK)을 받을 수 없습니다"},
    {1095, "Illegal ACK received while writing the final decoding data",
     "마지막 디코딩 데이터를 쓰는 중 잘못된 응답(ACK)을 받았습니다"},
    {1096, "Unable to send the final data", "마지막 데이터를 보낼 수 없습니다"},
    {1097, "Writing failure for decoding data. Please retry!",
     "디코딩 데이터 쓰기에 실패했습니다. 다시 시도하십시오!"},
    {1098, "Writing encoding data.", "인코딩 데이터를 쓰는 중."},
    {1099, "Writing encoding data..", "인코딩 데이터를 쓰는 중.."},
    {1100, "Writing encoding data...", "인코딩 데이터를 쓰는 중..."},
    {1101, "Unable to write encoding data", "인코딩 데이터를 쓸 수 없습니다"},
    {1102, "Unable to get ACK while writing encoding data",
     "인코딩 데이터를 쓰는 중 응답(ACK)을 받을 수 없습니다"},
    {1103, "Illegal ACK received while writing encoding data",
     "인코딩 데이터를 쓰는 중 잘못된 응답(ACK)을 받았습니다"},
    {1104, "Writing the final encoding data block", "마지막 인코딩 데이터 블록을 쓰는 중"},
    {1105, "Unable to write the final encoding data", "마지막 인코딩 데이터를 쓸 수 없습니다"},
    {1106, "Unable to get the final ACK while writing encoding data",
     "인코딩 데이터를 쓰는 중 마지막 응답(ACK)을 받을 수 없습니다"},
    {1107, "Illegal ACK received while writing the final encoding data",
     "마지막 인코딩 데이터를 쓰는 중 잘못된 응답(ACK)을 받았습니다"},
    {1108, "Writing failure for encoding data. Please retry!",
     "인코딩 데이터 쓰기에 실패했습니다. 다시 시도하십시오!"},
    {1109, "Same file exists on the target memory!", "대상 메모리에 같은 파일이 이미 있습니다!"},
    {1110, "Insufficient space on the target memory!", "대상 메모리의 공간이 부족합니다!"},
    {1111, "Sending a load signal....", "읽기 신호를 보내는 중...."},
    {1112, "Processing...", "처리하는 중..."},
    {1113, "Unable to receive the final data.", "마지막 데이터를 받을 수 없습니다."},
    {1114, "Upgrading the firmware...", "펌웨어를 업그레이드하는 중..."},
    {1115, "Firmware upgrade failure!", "펌웨어 업그레이드에 실패했습니다!"},
    {1116, "Reading a physical block...", "물리 블록을 읽는 중..."},
    {1117, "Unable to request reading a physical block", "물리 블록 읽기를 요청할 수 없습니다"},
    {1118, "Unable to get ACK reading a physical block",
     "물리 블록 읽기 응답(ACK)을 받을 수 없습니다"},
    {1119, "Unable to read a physical block", "물리 블록을 읽을 수 없습니다"},
    {1120, "Unable to get ACK while receiving a physical block",
     "물리 블록을 받는 중 응답(ACK)을 받을 수 없습니다"},
    {1121, "Writing a physical block...", "물리 블록을 쓰는 중..."},
    {1122, "Unable to request writing a physical block", "물리 블록 쓰기를 요청할 수 없습니다"},
    {1123, "Unable to get ACK writing a physical block",
     "물리 블록 쓰기 응답(ACK)을 받을 수 없습니다"},
    {1124, "Unable to write a physical block", "물리 블록을 쓸 수 없습니다"},
    {1125, "Unable to get ACK while writing a physical block",
     "물리 블록을 쓰는 중 응답(ACK)을 받을 수 없습니다"},
    {1126, "Unable to request the player's information", "플레이어 정보를 요청할 수 없습니다"},
    {1127, "Unable to receive the player's information", "플레이어 정보를 받을 수 없습니다"},
    {1128, "Unable to request Docking Station's information",
     "도킹 스테이션 정보를 요청할 수 없습니다"},
    {1129, "Unable to receive Docking Station's information",
     "도킹 스테이션 정보를 받을 수 없습니다"},
    {1130, "Getting the player's status", "플레이어 상태를 가져오는 중"},
    {1131, "Unable to request the player's status", "플레이어 상태를 요청할 수 없습니다"},
    {1132, "Unable to receive the player's status", "플레이어 상태를 받을 수 없습니다"},
    {1133, "Invalid status.", "잘못된 상태입니다."},
    {1134, "Please close other application.", "다른 프로그램을 종료하십시오."},
    {1135, "Please close other application/set ECP emulation in option.",
     "다른 프로그램을 종료하거나 옵션에서 ECP 에뮬레이션을 설정하십시오."},
    {1136, "Receiving file information...", "파일 정보를 받는 중..."},
    {1137, "Listing the directory...", "디렉터리 목록을 읽는 중..."},
    {1138, "Unable to list the directory.", "디렉터리 목록을 읽을 수 없습니다."},
    {1139, "Changing the directory...", "디렉터리를 바꾸는 중..."},
    {1140, "Checking the link...", "연결 상태를 확인하는 중..."},
    {1141, "Link check failure!", "연결 확인에 실패했습니다!"},
    {1142, "Direction failure!", "방향 전환에 실패했습니다!"},
    {1143, "Checking write protection...", "쓰기 방지 상태를 확인하는 중..."},
    {1144, "Write protection is detected.", "쓰기 방지가 감지되었습니다."},
    {1145, "The player is not ready.", "플레이어가 준비되지 않았습니다."},
    {1146, "Invalid file name.", "잘못된 파일 이름입니다."},
    {1147, "The file name is too long.", "파일 이름이 너무 깁니다."},
    {1148, "Unable to read the file on the PC.", "PC의 파일을 읽을 수 없습니다."},
    {1149, "Unable to write the file on the PC.", "PC에 파일을 쓸 수 없습니다."},
    {1150, "Not enough memory on the PC.", "PC의 메모리가 부족합니다."},
    {1151, "Unsupported file type.", "지원하지 않는 파일 형식입니다."},
    {1152, "Sending the title image...", "타이틀 이미지를 보내는 중..."},
    {1153, "Unable to send the title image.", "타이틀 이미지를 보낼 수 없습니다."},
    {1154, "The title image library is not found.", "타이틀 이미지 라이브러리를 찾을 수 없습니다."},
    {1155, "The audio decoder library is not found.",
     "오디오 디코더 라이브러리를 찾을 수 없습니다."},
    {1156, "Make directory", "디렉터리 만들기"},
    {1157, "Failure in making directory!", "디렉터리를 만들지 못했습니다!"},
    {1158, "Remove directory", "디렉터리 지우기"},
    {1159, "Failure in removing directory", "디렉터리를 지우지 못했습니다"},
    {1160, "Registering the font...", "글꼴을 등록하는 중..."},
    {1161, "Unable to register the font.", "글꼴을 등록할 수 없습니다."},
    {1162, "The font file is not found.", "글꼴 파일을 찾을 수 없습니다."},
    {1163, "Sending font data...", "글꼴 데이터를 보내는 중..."},
    {1164, "Unable to send font data.", "글꼴 데이터를 보낼 수 없습니다."},
    {1165, "Setting the font name...", "글꼴 이름을 설정하는 중..."},
    {1166, "Unable to set the font name.", "글꼴 이름을 설정할 수 없습니다."},
    {1167, "Checking the player...", "플레이어를 확인하는 중..."},
    {1168, "The player is not found.", "플레이어를 찾을 수 없습니다."},
    {1169, "The operation was cancelled.", "작업이 취소되었습니다."},
    {1170, "Retrying...", "다시 시도하는 중..."},
    {1171, "Done.", "완료되었습니다."},
    {1172, "The operation failed!", "작업에 실패했습니다!"},
    {1173, "Set volume label", "볼륨 레이블 설정"},
    {1174, "Unable to set the volume label.", "볼륨 레이블을 설정할 수 없습니다."},
    {1175, "Invalid volume label.", "잘못된 볼륨 레이블입니다."},
    {1176, "Writing voice data...", "음성 데이터를 쓰는 중..."},
    {1177, "Unable to write voice data.", "음성 데이터를 쓸 수 없습니다."},
    {1178, "Sending Key Code", "키 코드를 보내는 중"},
    {1179, "Unable to send the key code.", "키 코드를 보낼 수 없습니다."},
    {1180, "SmartMedia Card is corrupted or wrong format.",
     "스마트미디어 카드가 손상되었거나 포맷 형식이 잘못되었습니다."},
    {1181, "Unable to request song information.", "곡 정보를 요청할 수 없습니다."},
    {1182, "Retrieving song information.", "곡 정보를 가져오는 중."},
    {1183, "The file does not contain song information.", "파일에 곡 정보가 없습니다."},
    {1184, "Unable to receive song information.", "곡 정보를 받을 수 없습니다."},
    {1185, "Cannot change file extension.", "파일 확장자를 바꿀 수 없습니다."},
    {1186, "Same directory exists.", "같은 디렉터리가 이미 있습니다."},
    {1187, "The root directory entry overflow!", "루트 디렉터리 항목이 가득 찼습니다!"},
    {1188, "Wait...", "잠시 기다리십시오..."},
    {1189, "Changing dir...", "디렉터리를 바꾸는 중..."},
    {1190, "Failure in changing dir", "디렉터리를 바꾸지 못했습니다"},
    {1191, "STOPPING...", "중지하는 중..."},
    {1192, "STOPPED...", "중지되었습니다..."},
    {1193, "Set DateTime ", "날짜와 시간 설정 "},
    {1194, "Unable to send the DateTime", "날짜와 시간을 보낼 수 없습니다"},
    {1195, "Unable to receive ACK for the DateTime",
     "날짜와 시간 설정 응답(ACK)을 받을 수 없습니다"},
}};

// Proves the rule that lets messageText() index the table without searching: row i has id
// kFirstMessageId + i, and the rows reach exactly to kLastMessageId. Here 1001 is at index 0 and
// 1195 at index 194. To add a text, append a row with id 1196, raise the array size to 196 and
// raise kLastMessageId to 1196; the three must change together.
constexpr bool tableIsComplete() {
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    // Catches gaps, duplicates and swapped rows alike. With rows 1002 and 1003 exchanged, i = 1
    // expects 1002 but finds 1003. Without this test a misplaced row would show the user the text
    // of another message.
    if (kMessages[i].id != kFirstMessageId + static_cast<int>(i)) {
      return false;
    }
  }
  // Matching ids alone do not show that the table reaches the last id. Had kLastMessageId been
  // raised to 1196 with no row added, the 195 ids would still match, yet messageText(1196) would
  // pass its range check and read index 195, past the end. Here 1195 - 1001 + 1 = 195 agrees with
  // the size.
  return kMessages.size() == static_cast<std::size_t>(kLastMessageId - kFirstMessageId + 1);
}
// Runs while compiling, so a misnumbered table stops the build and costs nothing at run time.
static_assert(tableIsComplete(), "one entry per message id, in order");

}  // namespace

// A view of the table itself, not a copy; the table is static, so the span stays valid for the
// whole run. Texts are whole here, without the cut that messageText() applies. Look rows up by id,
// not by wording: 1069 and 1113, for example, carry identical texts.
std::span<const MessageEntry> messageTable() { return kMessages; }

// LANG=ko_KR.UTF-8 alone is reduced to "ko" and gives Korean; with LC_ALL=en_US.UTF-8 set as well,
// LANG is not looked at and the result is English. English is also the answer when no variable is
// set and for languages the table does not have. The environment is read anew on each call; it is
// messageText(int) that keeps the answer.
Language languageFromLocale() {
  return isKoreanLocale(messageLocale()) ? Language::Korean : Language::English;
}

// Shortens text to at most maxBytes bytes without leaving half a character at the end, which a
// plain byte cut could do to the Korean texts, whose syllables take three bytes each in UTF-8. For
// "연결" (6 bytes) and a limit of 4, byte 4 lies inside the second syllable, so the cut moves back
// to byte 3 and "연" remains. The result is a view into text, so the characters behind it must
// outlive it.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
  // Past this return text is longer than maxBytes, so text[maxBytes], which the loop below reads
  // first, exists.
  if (text.size() <= maxBytes) {
    return text;
  }
  // This is the first byte to be dropped, not the last one kept. If it begins a character, the one
  // before it is complete and the cut can stay.
  std::size_t end = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the lead byte of the cut sequence; when that
  // sequence does not fit whole, end before it.
  std::size_t lead = end;
  // The mask keeps the top two bits: 0xB0 gives 0x80 and the loop goes on, while 0xEA gives 0xC0
  // and 'A' (0x41) gives 0x40, and both stop it. The test lead > 0 keeps the index from wrapping
  // below zero; a limit of 0 ends in an empty result.
  while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
    --lead;
  }
  end = lead;
  return text.substr(0, end);
}

// Placeholders come back unfilled: id 1028 still has its %s, and the caller puts the name in. The
// byte limit therefore applies to the text before formatting, and a caller's buffer needs room for
// what the placeholders add. The string returned is the caller's own copy, not a view into the
// table.
std::string messageText(int id, Language language) {
  // Must come before the subtraction: id 1000 would give -1, which the cast to std::size_t turns
  // into a huge index, and operator[] need not check it. An unknown id is no error here; it yields
  // an empty string.
  if (id < kFirstMessageId || id > kLastMessageId) {
    return {};
  }
  const MessageEntry& entry = kMessages[static_cast<std::size_t>(id - kFirstMessageId)];
  // A language other than Korean takes the English text.
  const std::string_view text = language == Language::Korean ? entry.korean : entry.english;
  return std::string(cutUtf8(text, kMaxMessageBytes));
}

std::string messageText(int id) {
  // Initialised once, on the first call, even when several threads arrive together. Changing LANG
  // or LC_ALL in the running process after that has no effect on this overload, so its messages
  // stay in one language for the whole run; the overload that takes a language is not bound by it.
  static const Language language = languageFromLocale();
  return messageText(id, language);
}

}  // namespace plyrlink
