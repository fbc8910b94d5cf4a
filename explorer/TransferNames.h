#pragma once
// The names a transfer between the PC and the player uses on the other side.

#include <QString>

namespace explorer {

// The player-side name of a PC file sent to the player: the file's name alone. The control takes
// its target in the player's own form, with backslashes between folders, so a whole Linux path
// would become one long player file name.
QString playerTargetName(const QString& pcPath);

// A player file name made safe to use as a PC file name inside a folder: the name comes from the
// player, so it must not climb out of the folder, name the folder itself or hold a NUL.
QString safePcFileName(const QString& playerName);

// The PC target the user chose, with the player file's extension appended when it has none.
QString withPlayerExtension(const QString& chosen, const QString& playerName);

// The name part of a name: what follows its last folder separator.
QString namePart(const QString& name);

}  // namespace explorer
