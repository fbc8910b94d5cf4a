/*
 * Adapts file names between PC and player by text alone, without looking at the disk.
 */
#include "TransferNames.h"

#include <QFileInfo>

namespace explorer {

QString playerTargetName(const QString& pcPath) { return QFileInfo(pcPath).fileName(); }

// A slash would split the path and a null character could end it early; ".." becomes "_..", which
// no longer names a folder.
QString safePcFileName(const QString& playerName) {
  QString name = playerName;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  name.replace(QChar(0), QLatin1Char('_'));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    name.prepend(QLatin1Char('_'));
  return name;
}

QString withPlayerExtension(const QString& chosen, const QString& playerName) {
  // "song" with the player's "a.sc4" becomes "song.sc4"; "song.wav" stays.
  if (!QFileInfo(chosen).suffix().isEmpty()) return chosen;
  const QString extension = QFileInfo(safePcFileName(playerName)).suffix();
  return extension.isEmpty() ? chosen : chosen + QLatin1Char('.') + extension;
}

QString namePart(const QString& name) {
  // Without a separator both searches give -1, so the whole name is returned.
  const qsizetype separator =
      std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  return name.mid(separator + 1);
}

}  // namespace explorer
