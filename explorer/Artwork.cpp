/*
 * Draws the explorer's icons and its transfer panel with painter calls instead of image files.
 * Icons go through drawnIcon(), which runs the same drawing function once per resolution, so that
 * function has to work in logical units and give the same result each time. Small helpers for an
 * arrow, a player, a computer and a grid are combined into the tool icons. The panel and its lit
 * cells are painted straight onto the caller's painter, and their sizes have to agree with each
 * other.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <numbers>

namespace explorer {
namespace {

const QColor kInk(40, 52, 72);
const QColor kAccent(230, 120, 30);
const QColor kCalm(60, 130, 200);

// An icon drawn at 1x, 2x and 3x so that Qt picks the sharp one for the screen.
QIcon drawnIcon(int size, const std::function<void(QPainter&, qreal)>& draw) {
  QIcon icon;
  for (qreal ratio : {1.0, 2.0, 3.0}) {
    QPixmap pixmap(QSize(size, size) * ratio);
    // Set before the painter is opened, so that drawing is scaled: a 20-unit icon fills 20, 40 or
    // 60 real pixels from the same coordinates.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it has to be cleared before shapes are laid on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size);
    icon.addPixmap(pixmap);
  }
  return icon;
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
  p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(from, to);
  // The direction is scaled to length 1, so the head has the same size on any arrow; from and to
  // must differ, or this divides by zero. From (7, 17.5) to (14, 17.5) it is (1, 0): the tip lies
  // at x 15.5, the back at x 10, and the head is 7 wide.
  const QPointF dir = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
  const QPointF side(-dir.y(), dir.x());
  QPainterPath head;
  head.moveTo(to + dir * 1.5);
  head.lineTo(to - dir * 4 + side * 3.5);
  head.lineTo(to - dir * 4 - side * 3.5);
  head.closeSubpath();
  p.fillPath(head, color);
}

// A small portable player: the body, its screen and a wheel.
void player(QPainter& p, QRectF body) {
  // Most measures are fractions of the body, so the same code serves the 7x13 player of the tool
  // icons and the 24x46 one of the application icon. For the latter the wheel's radius is 5.28.
  // The brush is left empty at the end.
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(235, 238, 245));
  p.drawRoundedRect(body, 2.5, 2.5);
  p.setBrush(kCalm);
  p.drawRect(QRectF(body.left() + 2, body.top() + 2, body.width() - 4, body.height() * 0.35));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(body.center().x(), body.bottom() - body.height() * 0.27),
                body.width() * 0.22, body.width() * 0.22);
}

// A desktop computer's screen.
void computer(QPainter& p, QRectF screen) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(220, 235, 250));
  p.drawRoundedRect(screen, 1.5, 1.5);
  // The stand reaches 2.5 below the rectangle passed in, so callers have to leave that room.
  p.drawLine(QPointF(screen.center().x(), screen.bottom()),
             QPointF(screen.center().x(), screen.bottom() + 2.5));
  p.drawLine(QPointF(screen.center().x() - 3, screen.bottom() + 2.5),
             QPointF(screen.center().x() + 3, screen.bottom() + 2.5));
}

void viewIcon(QPainter& p, int rows, int columns, bool withText) {
  p.setPen(Qt::NoPen);
  // The larger count sets the cell, which keeps cells square and the grid within 16 units from
  // offset 2: 2x2 gives cells of 8, 4x2 gives cells of 4 that use only half the width.
  const qreal cell = 16.0 / std::max(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const QRectF box(2 + c * cell, 2 + r * cell, cell * (withText ? 0.35 : 0.7), cell * 0.7);
      p.setBrush(kCalm);
      p.drawRect(box);
      if (withText) {
        p.setBrush(kInk);
        // The text bar is half a cell less 1, so a cell must be larger than 2; the four-row grids
        // have cells of 4 and get bars 1 wide.
        p.drawRect(QRectF(box.right() + 1, box.top() + box.height() * 0.3, cell * 0.5 - 1,
                          box.height() * 0.4));
      }
    }
  }
}

}  // namespace

// The coordinates in these cases assume a 20x20 area. A value without a case would yield a fully
// transparent icon.
QIcon toolIcon(ToolIcon which) {
  return drawnIcon(20, [which](QPainter& p, qreal) {
    switch (which) {
      case ToolIcon::Refresh: {
        p.setPen(QPen(kCalm, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. This
        // one runs from 60 to 340 degrees and leaves a gap at the right, where the arrow head goes
        // at its upper end.
        p.drawArc(QRectF(4, 4, 12, 12), 60 * 16, 280 * 16);
        arrow(p, QPointF(13, 3.5), QPointF(15.5, 5.5), kCalm);
        break;
      }
      case ToolIcon::CopyToPc:
        player(p, QRectF(1.5, 3, 7, 13));
        computer(p, QRectF(11, 4, 8, 8));
        arrow(p, QPointF(7, 17.5), QPointF(14, 17.5), kAccent);
        break;
      case ToolIcon::CopyToPlayer:
        // The arrow points right here as well; it is the swapped places of computer and player
        // that turn the direction of the copy around.
        computer(p, QRectF(1, 4, 8, 8));
        player(p, QRectF(11.5, 3, 7, 13));
        arrow(p, QPointF(3, 17.5), QPointF(10.5, 17.5), kAccent);
        break;
      case ToolIcon::Stop: {
        p.setPen(QPen(QColor(150, 20, 20), 1.2));
        p.setBrush(QColor(210, 45, 45));
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
          // Starting at 22.5 degrees instead of 0 gives the octagon a flat top and flat sides; the
          // first corner is about (17.4, 13.1).
          const qreal angle = (22.5 + 45 * i) * std::numbers::pi / 180;
          octagon << QPointF(10 + 8 * std::cos(angle), 10 + 8 * std::sin(angle));
        }
        p.drawPolygon(octagon);
        p.setPen(QPen(Qt::white, 2.4));
        p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
        break;
      }
      case ToolIcon::LargeIcons:
        viewIcon(p, 2, 2, false);
        break;
      case ToolIcon::SmallIcons:
        viewIcon(p, 3, 3, false);
        break;
      case ToolIcon::List:
        viewIcon(p, 4, 2, true);
        break;
      case ToolIcon::Report:
        viewIcon(p, 4, 1, true);
        break;
      case ToolIcon::Delete: {
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(5, 6, 10, 12));
        p.drawLine(QPointF(3.5, 5), QPointF(16.5, 5));
        p.drawRect(QRectF(8, 2.5, 4, 2.5));
        for (qreal x : {8.0, 10.0, 12.0}) p.drawLine(QPointF(x, 8.5), QPointF(x, 15.5));
        break;
      }
    }
  });
}

QIcon applicationIcon() {
  return drawnIcon(64, [](QPainter& p, qreal) {
    QLinearGradient sky(0, 0, 0, 64);
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(30, 70, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    player(p, QRectF(20, 8, 24, 46));
    // Set after player(), which changes the pen for its own outlines.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 16), QPointF(28, 24));
    // The brush is still the empty one player() left, so the note's head gets its weight from the
    // 3-wide pen alone.
    p.drawEllipse(QPointF(25.5, 24.5), 2.5, 2);
  });
}

// The painter is not saved or restored: the caller gets it back with antialiasing on and another
// pen, brush and font.
void drawProgressPanelPicture(QPainter& p, const QRect& area) {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient shade(area.topLeft(), area.bottomLeft());
  shade.setColorAt(0, QColor(250, 246, 232));
  shade.setColorAt(1, QColor(228, 220, 196));
  p.setPen(QPen(QColor(180, 168, 140), 1));
  p.setBrush(shade);
  // Moved in by half a unit, so the 1-wide outline lies wholly inside the area and on whole
  // pixels.
  p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  // The empty cells the indicator lights up.
  p.setPen(QPen(QColor(200, 190, 165), 1));
  p.setBrush(QColor(244, 238, 220));
  // Six columns by six rows make 36 cells, with one extra unit between the third and fourth
  // column. These positions are not offset by area, so they match the panel when area starts at
  // the painter's origin.
  for (int x : {18, 30, 42, 55, 68, 81})
    for (int y : {30, 42, 54, 66, 78, 90}) p.drawRoundedRect(QRectF(x + 1, y + 1, 10, 10), 2, 2);
  p.setPen(QColor(120, 104, 70));
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(area.left(), area.top() + 8, area.width(), 14), Qt::AlignCenter,
             QStringLiteral("Transfer"));
}

void drawProgressCell(QPainter& p, const QRect& area) {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient glow(area.topLeft(), area.bottomRight());
  glow.setColorAt(0, QColor(255, 190, 90));
  glow.setColorAt(1, kAccent);
  p.setPen(QPen(QColor(170, 80, 10), 1));
  p.setBrush(glow);
  // Moved in by 1 on each side, so a 12x12 area gives a 10x10 cell with the same corners as the
  // empty ones in the panel, and covers one exactly.
  p.drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 2, 2);
}

}  // namespace explorer
