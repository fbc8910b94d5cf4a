#pragma once
// Whether a name can be stored on the player before the control is asked to: the control turns a
// character its code page lacks into '?' and then cannot find the file, and a name with a
// character the player's file system forbids fails late. The user is told the reason instead.

#include <QString>

namespace explorer {

// Empty when the player can store name as it is; otherwise the reason, for the status bar.
QString playerNameProblem(const QString& name);

}  // namespace explorer
