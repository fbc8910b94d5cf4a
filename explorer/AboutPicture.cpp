/*
 * Paints the About picture from back to front: a shaded background with waves, the title with two
 * notes, the panel for the version lines, then a portable player. Apart from the background,
 * positions are fixed numbers within the 474x359 area, so changing that size means moving them by
 * hand. Each helper sets the pen and brush it needs and leaves them changed; only the outermost
 * function restores the caller's painter.
 */
#include "AboutPicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace explorer {

namespace {

void drawBackground(QPainter& painter, const QRectF& area) {
  QLinearGradient sky(area.topLeft(), area.bottomRight());
  sky.setColorAt(0.0, QColor(20, 38, 74));
  sky.setColorAt(0.55, QColor(28, 84, 120));
  sky.setColorAt(1.0, QColor(38, 132, 140));
  painter.fillRect(area, sky);

  // Sound waves sweeping across the picture.
  painter.setBrush(Qt::NoBrush);
  // Each wave starts 14 lower than the one before, from y 250 to 306, and is fainter and thinner:
  // alpha falls from 40 to 16 and the pen from 2 to 1.
  for (int i = 0; i < 5; ++i) {
    QPainterPath wave;
    const qreal y = 250 + i * 14;
    wave.moveTo(area.left(), y);
    // The control points move closer to the start height as i grows, from 60 above and 50 below to
    // 28 and 26, so the lower waves are flatter.
    wave.cubicTo(area.width() * 0.3, y - 60 + i * 8, area.width() * 0.6, y + 50 - i * 6,
                 area.right(), y - 20);
    painter.setPen(QPen(QColor(255, 255, 255, 40 - i * 6), 2.0 - i * 0.25));
    painter.drawPath(wave);
  }
}

// head is the centre of the note's oval, and the other measures are multiples of size. At size 14
// the stem stands 6.3 to the right of it and rises 22.4.
void drawNote(QPainter& painter, QPointF head, qreal size, int alpha) {
  const QColor colour(255, 255, 255, alpha);
  painter.setPen(QPen(colour, size * 0.16, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(head + QPointF(size * 0.45, 0), head + QPointF(size * 0.45, -size * 1.6));
  painter.drawLine(head + QPointF(size * 0.45, -size * 1.6),
                   head + QPointF(size * 1.0, -size * 1.25));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.save();
  // Moving the origin to the head first makes the rotation tilt the oval in place; otherwise it
  // would swing around the picture's corner.
  painter.translate(head);
  painter.rotate(-20);
  painter.drawEllipse(QRectF(-size * 0.5, -size * 0.32, size, size * 0.64));
  painter.restore();
}

void drawTitle(QPainter& painter) {
  QFont title;
  title.setPixelSize(30);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(255, 255, 255));
  // The point is the left end of the text's baseline, not its top, so the line at y 94 runs 16
  // below the letters' feet.
  painter.drawText(QPointF(44, 78), QStringLiteral("Voxa Explorer"));
  painter.setPen(QPen(QColor(120, 210, 220), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(46, 94), QPointF(196, 94));
  drawNote(painter, QPointF(216, 128), 14, 150);
  drawNote(painter, QPointF(242, 114), 10, 110);
}

// The panel behind the version lines, light enough for black text.
void drawInfoPanel(QPainter& painter) {
  painter.setPen(QPen(QColor(255, 255, 255, 180), 1));
  // Slightly transparent, so a trace of the background shows through. The rectangle must keep
  // covering the heights where AboutBox places its labels, y 168 to 216.
  painter.setBrush(QColor(254, 251, 239, 235));
  painter.drawRoundedRect(QRectF(32, 150, 268, 80), 10, 10);
}

void drawPlayer(QPainter& painter) {
  const QRectF body(334, 64, 104, 196);

  // Earphone cord leaving the top of the player, ending in two buds.
  QPainterPath cord;
  // The cord is drawn before the body, which then covers the rounded end at its top edge.
  cord.moveTo(body.center().x(), body.top());
  cord.cubicTo(384, 24, 318, 20, 306, 118);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(230, 236, 240), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawPath(cord);
  QRadialGradient bud(QPointF(306, 124), 10);
  bud.setColorAt(0, QColor(250, 250, 250));
  bud.setColorAt(1, QColor(170, 180, 190));
  painter.setPen(Qt::NoPen);
  painter.setBrush(bud);
  // The bud, centred 6 below the cord's end with radius 9, hides that end.
  painter.drawEllipse(QPointF(306, 124), 9, 9);

  // Lightest in the middle and darker towards both sides, which makes the flat body look rounded.
  QLinearGradient metal(body.topLeft(), body.topRight());
  metal.setColorAt(0.0, QColor(200, 208, 216));
  metal.setColorAt(0.5, QColor(244, 246, 248));
  metal.setColorAt(1.0, QColor(170, 180, 192));
  painter.setPen(QPen(QColor(90, 100, 115), 1.5));
  painter.setBrush(metal);
  painter.drawRoundedRect(body, 20, 20);

  const QRectF screen(body.left() + 14, body.top() + 18, body.width() - 28, 62);
  painter.setPen(QPen(QColor(60, 70, 80), 1));
  painter.setBrush(QColor(16, 34, 46));
  painter.drawRoundedRect(screen, 5, 5);
  // A level meter on the screen.
  const int levels[] = {18, 30, 42, 26, 36, 22, 12};
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(90, 220, 230));
  // The screen is 76 wide; less a margin of 8 on each side, seven bars get about 8.57 each, of
  // which 2 are gap. They stand on y 136, and the tallest, 42, reaches y 94, still below the
  // screen's top at 82.
  const qreal barWidth = (screen.width() - 16) / 7.0;
  for (int i = 0; i < 7; ++i) {
    const qreal left = screen.left() + 8 + i * barWidth;
    painter.drawRect(QRectF(left + 1, screen.bottom() - 8 - levels[i], barWidth - 2, levels[i]));
  }

  // The control wheel with its four marks and centre button.
  const QPointF centre(body.center().x(), body.top() + 138);
  // The gradient's radius is 2 more than the disc's, so the rim stops just short of the darkest
  // shade.
  QRadialGradient wheel(centre, 36);
  wheel.setColorAt(0.0, QColor(250, 252, 253));
  wheel.setColorAt(1.0, QColor(190, 198, 206));
  painter.setPen(QPen(QColor(110, 120, 132), 1.2));
  painter.setBrush(wheel);
  painter.drawEllipse(centre, 34, 34);
  painter.setBrush(QColor(40, 120, 150));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(centre, 11, 11);
  painter.setBrush(QColor(80, 90, 104));
  // At 24 from the centre with radius 3, the marks fill the ring from 21 to 27, clear of the
  // button (11) and the rim (34).
  for (const QPointF& offset : {QPointF(0, -24), QPointF(0, 24), QPointF(-24, 0), QPointF(24, 0)})
    painter.drawEllipse(centre + offset, 3, 3);
}

}  // namespace

void drawAboutPicture(QPainter& painter) {
  // The helpers change the font, pen, brush and antialiasing; saving here keeps that from the
  // caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area(QPointF(0, 0), QSizeF(kAboutPictureSize));
  drawBackground(painter, area);
  drawTitle(painter);
  drawInfoPanel(painter);
  drawPlayer(painter);
  painter.restore();
}

}  // namespace explorer
