#pragma once
// The external tools that judge the simulated player's card image from outside: fsck.fat for the
// file system's consistency and mtools for the names it holds.

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace explorertest {

inline bool cardToolsPresent() {
  return !QStandardPaths::findExecutable(QStringLiteral("fsck.fat")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("mdir")).isEmpty();
}

// fsck.fat -n on the image: empty when it passes, else what it said.
inline QString cardFsckProblems(const QString& image) {
  QProcess fsck;
  fsck.start(QStringLiteral("fsck.fat"), {QStringLiteral("-n"), image});
  if (!fsck.waitForFinished(60000)) return QStringLiteral("fsck.fat did not finish");
  if (fsck.exitStatus() == QProcess::NormalExit && fsck.exitCode() == 0) return {};
  return QString::fromLocal8Bit(fsck.readAllStandardOutput() + fsck.readAllStandardError());
}

// The names in the image's root folder as mdir shows them, in directory order.
inline QStringList cardRootNames(const QString& image) {
  QProcess mdir;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
  mdir.setProcessEnvironment(environment);
  mdir.start(QStringLiteral("mdir"),
             {QStringLiteral("-b"), QStringLiteral("-i"), image, QStringLiteral("::/")});
  if (!mdir.waitForFinished(60000)) return {QStringLiteral("mdir did not finish")};
  QStringList names;
  for (const QString& line : QString::fromLocal8Bit(mdir.readAllStandardOutput()).split('\n')) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QStringLiteral("::/"))) names.append(trimmed.mid(3));
  }
  return names;
}

// The date and time ("2024-05-01 09:30") of each file in the image's root folder as mdir shows
// them, by the file's long name, or by its short name when it has none.
inline QMap<QString, QString> cardRootDates(const QString& image) {
  QProcess mdir;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
  mdir.setProcessEnvironment(environment);
  mdir.start(QStringLiteral("mdir"), {QStringLiteral("-i"), image, QStringLiteral("::/")});
  QMap<QString, QString> dates;
  if (!mdir.waitForFinished(60000)) return dates;
  // "NAME     EXT      size 2024-05-01   9:30  Long name.ext"
  static const QRegularExpression line(
      QStringLiteral(R"(^(\S+)\s+(\S*)\s+[\d ]+ (\d{4}-\d\d-\d\d)\s+(\d{1,2}):(\d\d)\s*(.*)$)"));
  for (const QString& text : QString::fromLocal8Bit(mdir.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch found = line.match(text.trimmed());
    if (!found.hasMatch()) continue;
    QString name = found.captured(6).trimmed();
    if (name.isEmpty())
      name = found.captured(2).isEmpty() ? found.captured(1)
                                         : found.captured(1) + u'.' + found.captured(2);
    dates.insert(name, QStringLiteral("%1 %2:%3")
                           .arg(found.captured(3))
                           .arg(found.captured(4).toInt(), 2, 10, QLatin1Char('0'))
                           .arg(found.captured(5)));
  }
  return dates;
}

}  // namespace explorertest
