/*
 * Tests a name in stages and stops at the first that fails: blank or dot-only names, then control
 * and forbidden characters, then a round trip through the player's code page. Each stage gives its
 * own translated reason, and a name that passes them all gives an empty string.
 */
#include "PlayerNames.h"

#include <QCoreApplication>

#include "platform/CodePage.h"

namespace explorer {
namespace {

// Characters no name on the player may hold.
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

QString tr(const char* text) { return QCoreApplication::translate("PlayerNames", text); }

// A character the code page lacks does not survive the conversion there and back, so the two UTF-8
// texts differ.
bool fitsCodePage(const QString& text) {
  const std::string utf8 = text.toStdString();
  return plyrlink::toUtf8(plyrlink::fromUtf8(utf8)) == utf8;
}

}  // namespace

QString playerNameProblem(const QString& name) {
  // The counts catch names made only of dots and spaces: ".. ." has 3 + 1 of its 4 characters.
  if (name.trimmed().isEmpty() || name.count(u'.') + name.count(u' ') == name.size())
    return tr("\"%1\" is not a name the player can store").arg(name);
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      return tr("\"%1\" holds a control character, which the player cannot store").arg(name);
    if (kForbidden.contains(c))
      return tr("\"%1\" holds '%2', which the player cannot store").arg(name, c);
  }
  if (fitsCodePage(name)) return {};
  // Whole characters, surrogate pairs included, so that the one named is the one the user typed.
  for (qsizetype i = 0; i < name.size();) {
    const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
    const QString character = name.mid(i, length);
    if (!fitsCodePage(character))
      return tr("\"%1\": the character '%2' has no place in the player's code page %3")
          .arg(name, character, QString::fromStdString(plyrlink::playerCodePage()));
    i += length;
  }
  // Reached when each character passes alone but the whole text does not survive the round trip.
  return tr("\"%1\" holds characters the player's code page %2 cannot store")
      .arg(name, QString::fromStdString(plyrlink::playerCodePage()));
}

}  // namespace explorer
