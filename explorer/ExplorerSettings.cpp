/*
 * Keeps the explorer's settings in an INI file, opening a fresh QSettings for each call so that
 * nothing is cached between calls. Two tables pair keys with the control's getters and setters as
 * member pointers, and loading and saving walk the same rows. On loading, the stored text is
 * parsed to a number and handed to a setter; on saving, the getters supply the values.
 */
#include "ExplorerSettings.h"

#include <QDir>
#include <QSettings>
#include <QVariant>
#include <array>
#include <cstdint>
#include <limits>

#include "PlayerControl.h"

namespace explorer {

namespace {

// QSettings splits a key at the slash into group and name, so "ZEMO/USB" is the entry USB under
// [ZEMO].
const QString kSection = QStringLiteral("ZEMO/");

struct IntegerSetting {
  const char* key;
  int32_t fallback;
  int32_t (PlayerControl::*get)();
  void (PlayerControl::*set)(int32_t);
};

// The integer settings in the order they are read and written.
const std::array<IntegerSetting, 10> kIntegerSettings{{
    {"ConTimeOut", 3000, &PlayerControl::ConTimeOut, &PlayerControl::setConTimeOut},
    {"FormatTimeOut", 30000, &PlayerControl::FormatTimeOut, &PlayerControl::setFormatTimeOut},
    {"ReadTimeOut", 5000, &PlayerControl::ReadTimeOut, &PlayerControl::setReadTimeOut},
    {"RenameTimeOut", 5000, &PlayerControl::RenameTimeOut, &PlayerControl::setRenameTimeOut},
    {"WriteTimeOut", 5000, &PlayerControl::WriteTimeOut, &PlayerControl::setWriteTimeOut},
    {"ReplaceTimeOut", 5000, &PlayerControl::ReplaceTimeOut, &PlayerControl::setReplaceTimeOut},
    {"EraseTimeOut", 30000, &PlayerControl::EraseTimeOut, &PlayerControl::setEraseTimeOut},
    {"FileInfoTimeOut", 10000, &PlayerControl::FileInfoTimeOut, &PlayerControl::setFileInfoTimeOut},
    {"USBICG", 64, &PlayerControl::USBICG, &PlayerControl::setUSBICG},
    {"USBIBG", 64, &PlayerControl::USBIBG, &PlayerControl::setUSBIBG},
}};

// There is no fallback here: loading uses what the getter reports at that moment when the key is
// missing.
struct SwitchSetting {
  const char* key;
  bool (PlayerControl::*get)();
  void (PlayerControl::*set)(bool);
};

// The links in the order of preference: the first one the file switches on is taken.
const std::array<SwitchSetting, 4> kLinkSettings{{
    {"ECP", &PlayerControl::ECP, &PlayerControl::setECP},
    {"EPP", &PlayerControl::EPP, &PlayerControl::setEPP},
    {"Byte", &PlayerControl::Byte, &PlayerControl::setByte},
    {"USB", &PlayerControl::USB, &PlayerControl::setUSB},
}};

QSettings openSettings() { return QSettings(settingsFilePath(), QSettings::IniFormat); }

QString keyOf(const char* name) { return kSection + QLatin1String(name); }

// A stored integer as a profile reader takes it: the leading digits after an optional sign, 0
// when there are none; the fallback only when the key is missing.
int32_t readInteger(const QSettings& settings, const char* name, int32_t fallback) {
  const QVariant stored = settings.value(keyOf(name));
  // A key that is present but empty passes this test and ends as 0, not as the fallback.
  if (!stored.isValid()) return fallback;
  const QString text = stored.toString().trimmed();
  qsizetype at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + (text[at].unicode() - u'0');
    // Testing after each digit keeps value small enough for 64 bits however long the text is.
    // "3000000000" gives 2147483647, and "-2147483648" leaves here too, with exactly the minimum.
    if (value > std::numeric_limits<int32_t>::max())
      return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Any number but 0 switches on, even -1. A word such as "true" has no leading digits and reads as
// off.
bool readSwitch(const QSettings& settings, const char* name, bool fallback) {
  return readInteger(settings, name, fallback ? 1 : 0) != 0;
}

void writeInteger(QSettings& settings, const char* name, int32_t value) {
  settings.setValue(keyOf(name), QString::number(value));
}

}  // namespace

QString settingsFilePath() {
  QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (folder.isEmpty() || QDir::isRelativePath(folder))
    folder = QDir::homePath() + QStringLiteral("/.config");
  return QDir(folder).filePath(QStringLiteral("ZEMO.ini"));
}

void loadCommunicationSettings(PlayerControl& control) {
  const QSettings settings = openSettings();
  for (const IntegerSetting& setting : kIntegerSettings)
    (control.*setting.set)(readInteger(settings, setting.key, setting.fallback));
  control.setSC4ToWAV(readSwitch(settings, "SC4ToWav", true));
  // At most one link is set, and the others are not switched off here. With ECP=0, EPP=1 and USB=1
  // in the file, EPP is set and USB is never read. If no link reads as on, no link setter is
  // called.
  for (const SwitchSetting& link : kLinkSettings) {
    if (readSwitch(settings, link.key, (control.*link.get)())) {
      (control.*link.set)(true);
      return;
    }
  }
}

void saveCommunicationSettings(PlayerControl& control) {
  QSettings settings = openSettings();
  for (const IntegerSetting& setting : kIntegerSettings)
    writeInteger(settings, setting.key, (control.*setting.get)());
  writeInteger(settings, "Retry", control.Retry());
  writeInteger(settings, "SC4ToWav", control.SC4ToWAV() ? 1 : 0);
  // The links that are off are written as 0 too. Otherwise an ECP=1 left from an earlier save
  // would win over a new USB=1 at the next load, since ECP is tried first.
  for (const SwitchSetting& link : kLinkSettings)
    writeInteger(settings, link.key, (control.*link.get)() ? 1 : 0);
  // Writes the pending keys out now instead of leaving it to the destructor.
  settings.sync();
}

QString readInitialDir() {
  return openSettings().value(kSection + QStringLiteral("InitialDir")).toString();
}

// Unlike readInteger, toInt converts the whole text and gives 0 when it is not a number.
bool readConfirmChanges() {
  return openSettings().value(kSection + QStringLiteral("ConfirmChanges"), 1).toInt() != 0;
}

void writeConfirmChanges(bool confirm) {
  QSettings settings = openSettings();
  settings.setValue(kSection + QStringLiteral("ConfirmChanges"), confirm ? 1 : 0);
  settings.sync();
}

QString readHelpAddress(const QString& key) {
  return openSettings().value(QStringLiteral("Help/") + key).toString().trimmed();
}

void writeInitialDir(const QString& folder) {
  QSettings settings = openSettings();
  settings.setValue(kSection + QStringLiteral("InitialDir"), folder);
  settings.sync();
}

}  // namespace explorer
