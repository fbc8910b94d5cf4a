#pragma once
// The external tools that judge the simulated player's card image from outside: fsck.fat for the
// file system's consistency and mtools for the names it holds.

#include <QProcess>
#include <QProcessEnvironment>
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

}  // namespace explorertest
