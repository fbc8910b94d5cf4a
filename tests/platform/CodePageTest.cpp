/*
 * Checks text conversion between the player's code page, UTF-16 and UTF-8, and how that code page
 * is chosen. toUtf16 and fromUtf16 are given the code page by name, while toUtf8 and fromUtf8
 * follow the environment, as playerCodePage does. Conversion does not fail on bad input: it puts a
 * question mark for each byte it cannot decode and for each character it cannot encode.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/EnvGuard.h"

namespace plyrlink {
namespace {

// "노래.mp3" in CP949: 노 = B3 EB, 래 = B7 A1.
const std::string kSongCp949 = "\xB3\xEB\xB7\xA1.mp3";
const std::u16string kSongUtf16 = u"노래.mp3";

TEST(CodePage, KoreanNameRoundTrip) {
  EXPECT_EQ(toUtf16(kSongCp949, "CP949"), kSongUtf16);
  EXPECT_EQ(fromUtf16(kSongUtf16, "CP949"), kSongCp949);
  EXPECT_EQ(utf16ToUtf8(kSongUtf16), "노래.mp3");
  EXPECT_EQ(utf8ToUtf16("노래.mp3"), kSongUtf16);
}

TEST(CodePage, ExtendedCp949RoundTrip) {
  // 똠 and 햏 are outside KS X 1001 and exist only in the extended code page.
  const std::u16string text = u"똠방각하 햏.wma";
  const std::string bytes = fromUtf16(text, "CP949");
  // The text has no question mark of its own, so one here would mean a character was replaced.
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  EXPECT_EQ(toUtf16(bytes, "CP949"), text);
}

TEST(CodePage, Cp1252Letters) {
  // In CP1252 byte 0xE9 is é and 0x80 is the euro sign, U+20AC, so the second does not map to its
  // own number.
  EXPECT_EQ(toUtf16("Caf\xE9 \x80", "CP1252"), u"Café €");
  EXPECT_EQ(fromUtf16(u"Café €", "CP1252"), "Caf\xE9 \x80");
}

TEST(CodePage, UnrepresentableCharactersBecomeQuestionMarks) {
  struct Case {
    std::u16string text;
    const char* codePage;
    std::string expected;
  };
  // Lone surrogates are added as char16_t values because a universal character name in a literal
  // may not denote one.
  const Case cases[] = {
      {u"노래.mp3", "CP1252", "??.mp3"},
      {u"a\U0001F3B5b", "CP1252", "a?b"},  // a surrogate pair is one character
      {u"a\U0001F3B5b", "CP949", "a?b"},
      {std::u16string(u"x") + char16_t(0xD800) + u"y", "CP1252", "x?y"},  // lone high surrogate
      {std::u16string(u"x") + char16_t(0xDC00), "CP949", "x?"},           // lone low surrogate
      {std::u16string(1, char16_t(0xD800)), "CP1252", "?"},               // cut-off pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromUtf16(c.text, c.codePage), c.expected) << c.codePage;
  }
}

TEST(CodePage, InvalidInputBytesBecomeQuestionMarks) {
  struct Case {
    std::string bytes;
    const char* codePage;
    std::u16string expected;
  };
  // Replacement goes byte by byte: the three bytes ED A0 80 give three marks. The text with a zero
  // byte needs its length spelled out, or the string would end there.
  const Case cases[] = {
      {"\xB3", "CP949", u"?"},                                      // lead byte cut off at the end
      {"ab\xB3", "CP949", u"ab?"},                                  //
      {"\xFF\xFFz", "CP949", u"??z"},                               // no such lead byte
      {"\x81", "CP1252", u"?"},                                     // a hole in the code page
      {"ok\xC3", "UTF-8", u"ok?"},                                  // truncated sequence
      {"\xC0\xAF", "UTF-8", u"??"},                                 // overlong form
      {"a\xED\xA0\x80z", "UTF-8", u"a???z"},                        // encoded surrogate
      {std::string("\0z", 2), "CP949", std::u16string(u"\0z", 2)},  // zero byte is a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf16(c.bytes, c.codePage), c.expected) << c.codePage;
  }
}

TEST(CodePage, LongAndHostileInputStaysBounded) {
  // Many more bytes than the converter's chunk, half of them invalid.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) {
    bytes += "\xB3\xEB";
    bytes += "\xFF";
  }
  const std::u16string text = toUtf16(bytes, "CP949");
  // Each round adds three bytes that decode to two units, 노 and '?', so 5000 rounds give 10000. It
  // is fatal because the loop reads in pairs.
  ASSERT_EQ(text.size(), 10000u);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    EXPECT_EQ(text[i], u'노');
    EXPECT_EQ(text[i + 1], u'?');
  }
  // 노 takes two bytes again and '?' one: 5000 times 3 is 15000.
  EXPECT_EQ(fromUtf16(text, "CP949").size(), 15000u);
}

TEST(CodePage, EmptyText) {
  EXPECT_EQ(toUtf16("", "CP949"), u"");
  EXPECT_EQ(fromUtf16(u"", "CP949"), "");
  EXPECT_EQ(utf16ToUtf8(u""), "");
}

TEST(CodePage, UnknownCodePageKeepsAscii) {
  // Decoding marks each of the two bytes B3 EB, while encoding below marks each character, so the
  // surrogate pair counts once.
  EXPECT_EQ(toUtf16("ab\xB3\xEB", "NO-SUCH-CODEPAGE"), u"ab??");
  EXPECT_EQ(fromUtf16(u"ab노\U0001F3B5", "NO-SUCH-CODEPAGE"), "ab??");
}

TEST(CodePage, DefaultFollowsSettingThenLocale) {
  struct Case {
    const char* setting;
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "ko_KR.UTF-8", "CP949"}, {nullptr, "en_US.UTF-8", "CP1252"},
      {nullptr, "", "CP1252"},           {"", "ko_KR", "CP949"},
      {"EUC-KR", "en_US", "EUC-KR"},     {"CP1251", "ko_KR", "CP1251"},
      {nullptr, "ko.UTF-8", "CP949"},    {nullptr, "kok_IN.UTF-8", "CP1252"},
  };
  for (const Case& c : cases) {
    // A setting that is not empty wins as written. Otherwise the language part of the locale
    // decides: exactly "ko" gives CP949, and anything else, "kok" included, gives CP1252.
    EXPECT_EQ(playerCodePage(c.setting, c.locale), c.expected);
  }
}

TEST(CodePage, PlayerCodePageFromEnvironment) {
  test::EnvGuard env;
  // The two variables that outrank LANG are cleared first, so that LANG decides.
  env.set("LC_ALL", nullptr);
  env.set("LC_MESSAGES", nullptr);
  env.set("LANG", "ko_KR.UTF-8");
  env.set("PLYRLINK_CODEPAGE", nullptr);
  EXPECT_EQ(playerCodePage(), "CP949");
  EXPECT_EQ(toUtf8(kSongCp949), "노래.mp3");
  EXPECT_EQ(fromUtf8("노래.mp3"), kSongCp949);

  env.set("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(playerCodePage(), "CP1252");
  EXPECT_EQ(fromUtf8("노래.mp3"), "??.mp3");
  EXPECT_EQ(toUtf8("Caf\xE9"), "Café");

  // The locale still says English here, so this shows the setting outranking it.
  env.set("PLYRLINK_CODEPAGE", "CP949");
  EXPECT_EQ(toUtf8(kSongCp949), "노래.mp3");
}

}  // namespace
}  // namespace plyrlink
