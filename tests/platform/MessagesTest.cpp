/*
 * Checks the message texts in English and Korean, the choice of language from the locale, and the
 * cutting of text to a byte limit. The helpers validUtf8, hasHangul and placeholders judge a text
 * on their own, without calling the code under test. For the language, messageLocale picks one of
 * three variables and isKoreanLocale judges its value; languageFromLocale gives the answer for the
 * current environment. Tests on the whole table walk the ids from kFirstMessageId to
 * kLastMessageId.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/EnvGuard.h"
#include "platform/Locale.h"
#include "platform/Messages.h"

namespace plyrlink {
namespace {

// Walks from one lead byte to the next and checks that each sequence is complete. It looks at the
// form of the bytes and not at the character they encode. Empty text is valid.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xEA shifted right by 4 is 0xE, so three
    // bytes. A continuation byte such as 0x80 matches no row and gives 0.
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    // Catches a sequence cut off by the end of the text, and keeps the loop below from reading
    // past it.
    if (n == 0 || i + n > s.size()) {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
      // Every byte after the lead must have the form 10xxxxxx.
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

// One match is enough. Every byte can be tested without decoding, since continuation bytes stop at
// 0xBF and cannot be taken for a lead byte. The range is a little wider than the syllables:
// U+A000, encoded EA 80 80, passes as well.
bool hasHangul(std::string_view s) {
  // Hangul syllables U+AC00..U+D7A3 are encoded with the lead bytes 0xEA..0xED.
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xEA && b <= 0xED) {
      return true;
    }
  }
  return false;
}

// Collects the printf conversions of a text. A multiset keeps repeats but not order, so a
// translation may move its arguments around but not drop or add one.
std::multiset<std::string> placeholders(std::string_view s) {
  std::multiset<std::string> found;
  // Written as i + 1 < size so that empty text does not wrap below zero; a lone '%' at the very
  // end is not counted.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '%') {
      continue;
    }
    std::size_t j = i + 1;
    // Passes over length letters and digits to the conversion letter: in "%ld" j stops at 'd', and
    // the three characters are stored together.
    while (j < s.size() && (s[j] == 'l' || s[j] == 'h' || (s[j] >= '0' && s[j] <= '9'))) {
      ++j;
    }
    if (j < s.size()) {
      found.insert(std::string(s.substr(i, j - i + 1)));
    }
    // Continues after the conversion letter, so the second sign of "%%" does not start another
    // placeholder.
    i = j;
  }
  return found;
}

TEST(Messages, EveryIdHasBothTexts) {
  for (int id = kFirstMessageId; id <= kLastMessageId; ++id) {
    SCOPED_TRACE(id);
    const std::string en = messageText(id, Language::English);
    const std::string ko = messageText(id, Language::Korean);
    EXPECT_FALSE(en.empty());
    EXPECT_FALSE(ko.empty());
    EXPECT_TRUE(validUtf8(en));
    EXPECT_TRUE(validUtf8(ko));
    // Finds an entry whose Korean text was left in English, which would pass the UTF-8 checks.
    EXPECT_TRUE(hasHangul(ko)) << ko;
    EXPECT_NE(en, ko);
    // A translation must take the same arguments as the English text.
    EXPECT_EQ(placeholders(en), placeholders(ko));
  }
}

TEST(Messages, TableIsOrderedAndComplete) {
  const auto table = messageTable();
  // Fatal, since the check of single ids below means little if the table has the wrong length.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kLastMessageId - kFirstMessageId + 1));
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Ids must rise by one from row to row, so together with the size this rules out gaps,
    // duplicates and swapped rows.
    EXPECT_EQ(table[i].id, kFirstMessageId + static_cast<int>(i));
  }
}

TEST(Messages, UnknownIdsAreEmpty) {
  // An id outside the table gives an empty text and no error, for zero and negative numbers too.
  for (const int id : {0, -1, 1000, 1196, 2000, 3016}) {
    EXPECT_EQ(messageText(id, Language::English), "") << id;
    EXPECT_EQ(messageText(id, Language::Korean), "") << id;
  }
}

// Pairs an id with the English text it must give, byte for byte. The list leaves out some ids,
// such as 1008; those are covered only by the tests that walk the whole table.
struct Quoted {
  int id;
  const char* english;
};

// Texts the user sees exactly as written, typos included.
constexpr Quoted kQuoted[] = {
    {1001, "Connecting..."},
    {1007, "The port is busy."},
    {1009, "No handle!"},
    {1010, "No message!"},
    {1011, "Unable aquire Port!\nPlease restart your windows.\nOr your system could be damaged."},
    {1012, "DMA error!"},
    {1013, "Port negotiation failure!"},
    {1014, "Termination failure!"},
    {1015, "Cannot process!"},
    {1018,
     "This application needs ECP or Bidirection mode.\nYou can set LPT port as ECP or Bidirection "
     "in CMOS.\nSee the vendor's manual."},
    {1019, "LPT port is not stable. Please retry!"},
    {1021, "Unable to connect with the player."},
    {1022, "Cannot receive ACK"},
    {1023, "Unable to execute!"},
    {1024, "Unable to copy the empty file."},
    {1025, "Sending..."},
    {1026, "Ready..."},
    {1027, "The player is disconnected."},
    {1028, "Unable to open \"%s\""},
    {1030, "Unable to send file information"},
    {1031, "Unable to get file information"},
    {1032, "Same file exists"},
    {1033, "Insufficient space..."},
    {1034, "Illegal file information error!"},
    {1035, "Insufficient memory space for sending a file"},
    {1036, "Error on checking Docking Station's status for sending a file"},
    {1037, "Error on receiving Docking Station's status for sending a file"},
    {1038, "LPT port is not stable! Please retry!"},
    {1039, "Illegal ACK received"},
    {1040, "Suspecious ending is detected."},
    {1041, "Error after sent %ld bytes"},
    {1042, "Erasing..."},
    {1043, "Unable to send a file information for deleting."},
    {1044, "Can not find the file"},
    {1045, "Erase failure!"},
    {1046, "Formatting..."},
    {1047, "Format failure!"},
    {1048, "Cannot receive ACK for formatting"},
    {1049, "Renaming..."},
    {1050, "Rename failure!"},
    {1051, "Cannot receive ACK for renaming"},
    {1052, "Request file information..."},
    {1053, "Insufficient memory space..."},
    {1054, "The player is Busy... Try later."},
    {1055, "Internal Flash Memory or SmartMedia Card updated"},
    {1059, "SmartMedia Card does not exist in your player."},
    {1061, "Unable to create a file on the path"},
    {1062, "Reading file information..."},
    {1063, "Unable to request file information"},
    {1064, "Abnormal file name error!"},
    {1065, "Duplicate file name error!"},
    {1066, "The file does not exists"},
    {1067, "Sending a signal...."},
    {1068, "Copying...."},
    {1069, "Unable to receive the final data."},
    {1075, "Confirm error. Please retry!"},
    {1082, "Replacing..."},
    {1083, "Replace failure!"},
    {1084, "Cannot receive ACK for replacing!"},
    {1085, "Writing decoding data."},
    {1086, "Writing decoding data.."},
    {1087, "Writing decoding data..."},
    {1088, "Unable to request writing voice data"},
    {1089, "Unable to get ACK writing voice data"},
    {1090, "Unable to write decoding data!"},
    {1091, "Unable to get ACK while writing decoding data"},
    {1092, "Illegal ACK received while writing decoding data"},
    {1093, "Unable to write the final decoding data"},
    {1094, "Unable to get the final ACK while writing decoding data"},
    {1095, "Illegal ACK received while writing the final decoding data"},
    {1096, "Unable to send the final data"},
    {1097, "Writing failure for decoding data. Please retry!"},
    {1098, "Writing encoding data."},
    {1099, "Writing encoding data.."},
    {1100, "Writing encoding data..."},
    {1101, "Unable to write encoding data"},
    {1102, "Unable to get ACK while writing encoding data"},
    {1103, "Illegal ACK received while writing encoding data"},
    {1104, "Writing the final encoding data block"},
    {1105, "Unable to write the final encoding data"},
    {1106, "Unable to get the final ACK while writing encoding data"},
    {1107, "Illegal ACK received while writing the final encoding data"},
    {1108, "Writing failure for encoding data. Please retry!"},
    {1109, "Same file exists on the target memory!"},
    {1110, "Insufficient space on the target memory!"},
    {1111, "Sending a load signal...."},
    {1112, "Processing..."},
    {1113, "Unable to receive the final data."},
    {1116, "Reading a physical block..."},
    {1117, "Unable to request reading a physical block"},
    {1118, "Unable to get ACK reading a physical block"},
    {1119, "Unable to read a physical block"},
    {1120, "Unable to get ACK while receiving a physical block"},
    {1121, "Writing a physical block..."},
    {1122, "Unable to request writing a physical block"},
    {1123, "Unable to get ACK writing a physical block"},
    {1124, "Unable to write a physical block"},
    {1125, "Unable to get ACK while writing a physical block"},
    {1126, "Unable to request the player's information"},
    {1127, "Unable to receive the player's information"},
    {1128, "Unable to request Docking Station's information"},
    {1129, "Unable to receive Docking Station's information"},
    {1130, "Getting the player's status"},
    {1131, "Unable to request the player's status"},
    {1132, "Unable to receive the player's status"},
    {1133, "Invalid status."},
    {1134, "Please close other application."},
    {1135, "Please close other application/set ECP emulation in option."},
    {1136, "Receiving file information..."},
    {1142, "Direction failure!"},
    {1144, "Write protection is detected."},
    {1156, "Make directory"},
    {1157, "Failure in making directory!"},
    {1158, "Remove directory"},
    {1159, "Failure in removing directory"},
    {1173, "Set volume label"},
    {1178, "Sending Key Code"},
    {1180, "SmartMedia Card is corrupted or wrong format."},
    {1182, "Retrieving song information."},
    {1183, "The file does not contain song information."},
    {1185, "Cannot change file extension."},
    {1186, "Same directory exists."},
    {1187, "The root directory entry overflow!"},
    {1188, "Wait..."},
    {1190, "Failure in changing dir"},
    {1191, "STOPPING..."},
    {1192, "STOPPED..."},
    {1193, "Set DateTime "},
    {1194, "Unable to send the DateTime"},
};

TEST(Messages, FixedEnglishTexts) {
  for (const Quoted& q : kQuoted) {
    EXPECT_EQ(messageText(q.id, Language::English), q.english) << q.id;
  }
}

TEST(Messages, PlaceholdersKept) {
  // Compares the full set, so the Korean text must hold this one placeholder and no other.
  EXPECT_EQ(placeholders(messageText(1041, Language::Korean)), std::multiset<std::string>{"%ld"});
  EXPECT_EQ(placeholders(messageText(1028, Language::Korean)), std::multiset<std::string>{"%s"});
}

TEST(Messages, KoreanIsChosenByTheFirstLocaleVariableSet) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool korean;
  };
  // The first variable that is neither unset nor empty decides, even when a later one disagrees.
  // Its value counts as Korean when it is "ko" alone or "ko" followed by '_', '.' or '@', in lower
  // case; "kor" and "en_KO" do not.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "ko_KR.UTF-8", true},
      {nullptr, nullptr, "ko", true},
      {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "C", false},
      {nullptr, "ko_KR.EUC-KR", "en_US.UTF-8", true},
      {nullptr, "en_GB", "ko_KR.UTF-8", false},
      {"en_US.UTF-8", "ko_KR", "ko_KR", false},
      {"ko_KR.UTF-8", "en_US", "en_US", true},
      {"", "", "ko_KR", true},  // empty values count as unset
      {"", "en_US", "ko_KR", false},
      {nullptr, nullptr, "ko.UTF-8", true},
      {nullptr, nullptr, "ko_KR@euro", true},
      {nullptr, nullptr, "kok_IN", false},  // Konkani
      {nullptr, nullptr, "kok_IN.UTF-8", false},
      {nullptr, nullptr, "kor", false},
      {nullptr, nullptr, "KO_KR", false},
      {nullptr, nullptr, "en_KO", false},
  };
  for (const Case& c : cases) {
    // Choosing the variable and judging its value are two steps, and this runs both as a caller
    // would.
    const std::string locale = messageLocale(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(isKoreanLocale(locale), c.korean)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(Messages, LanguageFromEnvironment) {
  test::EnvGuard env;
  // Cleared so that a value from the surroundings of the test run cannot outrank the two set
  // below.
  env.set("LC_ALL", nullptr);
  env.set("LC_MESSAGES", "ko_KR.UTF-8");
  env.set("LANG", "en_US.UTF-8");
  EXPECT_EQ(languageFromLocale(), Language::Korean);
  // "C" is a value like any other here: it outranks the Korean LC_MESSAGES and means English.
  env.set("LC_ALL", "C");
  EXPECT_EQ(languageFromLocale(), Language::English);
}

TEST(Messages, CutNeverSplitsASequence) {
  const std::string ascii(2000, 'a');
  // With one byte per character the cut falls exactly on the limit, which shows that
  // kMaxMessageBytes is 1023.
  EXPECT_EQ(cutUtf8(ascii, kMaxMessageBytes).size(), 1023u);
  EXPECT_EQ(cutUtf8("short", kMaxMessageBytes), "short");
  EXPECT_EQ(cutUtf8("", 0), "");

  // "가" is three bytes: 1023 bytes of them are exactly 341 characters.
  std::string hangul;
  for (int i = 0; i < 400; ++i) {
    hangul += "가";
  }
  EXPECT_EQ(cutUtf8(hangul, 1023).size(), 1023u);
  // 1022 and 1021 bytes both leave room for 340 whole characters, 1020 bytes; the incomplete one
  // is dropped.
  EXPECT_EQ(cutUtf8(hangul, 1022).size(), 1020u);
  EXPECT_EQ(cutUtf8(hangul, 1021).size(), 1020u);

  // One ASCII byte shifts every boundary by one.
  const std::string shifted = "x" + hangul;
  // One byte plus 340 times 3 is 1021. Another character would need 1024, one more than the limit.
  EXPECT_EQ(cutUtf8(shifted, 1023).size(), 1021u);
  EXPECT_TRUE(validUtf8(cutUtf8(shifted, 1023)));

  // A four-byte character cut anywhere inside is dropped whole.
  const std::string emoji = "ab\xF0\x9F\x8E\xB5";
  // The text is two letters and four bytes, so limits 2 to 5 all end at "ab", and only 6 lets the
  // last character in.
  for (std::size_t n = 2; n < 6; ++n) {
    EXPECT_EQ(cutUtf8(emoji, n), "ab") << n;
  }
  EXPECT_EQ(cutUtf8(emoji, 6), emoji);
}

TEST(Messages, LoadedTextsFitTheBuffer) {
  for (const MessageEntry& e : messageTable()) {
    // The limit counts bytes and not characters, so Korean text reaches it sooner: at three bytes
    // a syllable, 341 of them fill it.
    EXPECT_LE(messageText(e.id, Language::English).size(), kMaxMessageBytes);
    EXPECT_LE(messageText(e.id, Language::Korean).size(), kMaxMessageBytes);
  }
}

}  // namespace
}  // namespace plyrlink
