#pragma once
// A private world for one explorer test: the simulated player in a folder of its own on the
// virtual clock, the settings folder and the registry file inside the same temporary folder, so
// that nothing of the user's is read or written.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "PlayerControl.h"

namespace explorertest {

class ExplorerRig {
 public:
  // model names a simulated player model; empty takes the simulator's default.
  explicit ExplorerRig(const QString& model = {}) {
    QString device =
        QStringLiteral("sim:") + path(QStringLiteral("player")) + QStringLiteral(",clock=virtual");
    if (!model.isEmpty()) device += QStringLiteral(",model=") + model;
    qputenv("PLYRLINK_DEVICE", device.toUtf8());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    qputenv("PLYRLINK_REGISTRY", path(QStringLiteral("registry.ini")).toUtf8());
    QDir().mkpath(path(QStringLiteral("config")));
    QDir().mkpath(path(QStringLiteral("pc")));
  }

  QString path(const QString& name) const { return dir_.filePath(name); }
  // The simulated player's card image, for fsck.fat and mtools.
  QString cardImage() const { return path(QStringLiteral("player/card.img")); }
  // A file of the given size in the rig's PC folder, filled with a pattern of its name.
  QString makePcFile(const QString& name, qint64 size) const {
    const QString file = path(QStringLiteral("pc/") + name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return {};
    QByteArray chunk;
    const QByteArray seed = name.toUtf8();
    for (int i = 0; i < 65536; ++i) chunk.append(static_cast<char>(seed[i % seed.size()] + i / 7));
    for (qint64 left = size; left > 0; left -= chunk.size())
      out.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    return file;
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace explorertest
