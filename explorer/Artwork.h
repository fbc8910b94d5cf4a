#pragma once
// The explorer's own pictures, drawn with QPainter so that they stay sharp at any device pixel
// ratio: tool-bar icons, the progress panel's picture and cell, and the program's icon.

#include <QIcon>

class QPainter;
class QRect;

namespace explorer {

enum class ToolIcon {
  Refresh,
  CopyToPc,
  CopyToPlayer,
  Stop,
  LargeIcons,
  SmallIcons,
  List,
  Report,
  Delete
};

QIcon toolIcon(ToolIcon which);
QIcon applicationIcon();
void drawProgressPanelPicture(QPainter& painter, const QRect& area);
void drawProgressCell(QPainter& painter, const QRect& area);

}  // namespace explorer
