/*
 * Draws file-type icons with QPainter instead of loading images. fileTypeIcon wraps a kind index
 * in an icon engine, and whenever Qt asks for a painting or a pixmap the engine calls drawFileType
 * with the target area. All measures there are fractions of the square's side, and a side of 24 or
 * more switches to the detailed form with letters.
 */
#include "FileTypeIcons.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace explorer {

namespace {

struct Kind {
  const char* letters;  // null: not a sound file
  QRgb colour;
};

// Position is the kind index, so the order must match the one listed in the header. An entry
// missing at the end would be zero-filled and drawn as a plain page.
const std::array<Kind, kFileTypeIconCount> kKinds{{
    {"MP3", qRgb(47, 111, 208)},
    {"MP4", qRgb(138, 63, 196)},
    {"SM3", qRgb(46, 154, 74)},
    {"SM4", qRgb(19, 138, 138)},
    {nullptr, qRgb(138, 143, 153)},
    {"MP2", qRgb(224, 123, 26)},
}};

// Draws the stem and flag first, then the head over the stem's foot. The stem stands 0.4 of size
// right of the centre, within the head's half-width of 0.45, so the two join without a gap.
void drawNote(QPainter& painter, QPointF head, qreal size, const QColor& colour) {
  painter.setPen(QPen(colour, size * 0.14, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(head + QPointF(size * 0.4, 0), head + QPointF(size * 0.4, -size * 1.3));
  painter.drawLine(head + QPointF(size * 0.4, -size * 1.3),
                   head + QPointF(size * 0.85, -size * 1.05));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(head, size * 0.45, size * 0.32);
}

// The index is used unchecked, so it must already be in range, as fileTypeIcon ensures. The icon
// is a centred square: in an area of 48 by 32 at the origin, s is 32 and drawing starts at x = 8.
void drawFileType(QPainter& painter, const QRectF& area, int kindIndex, bool disabled) {
  const Kind& kind = kKinds[static_cast<size_t>(kindIndex)];
  const qreal s = qMin(area.width(), area.height());
  const QPointF origin(area.center().x() - s / 2, area.center().y() - s / 2);
  const bool large = s >= 24;
  // Disabled greys only the kind's colour; the page keeps its outline and fill.
  const QColor colour = disabled ? QColor(170, 170, 170) : QColor(kind.colour);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(origin);

  // The page with its folded corner.
  const qreal left = s * 0.18, right = s * 0.84, top = s * 0.04, bottom = s * 0.96;
  const qreal fold = s * 0.24;
  QPainterPath page;
  page.moveTo(left, top);
  page.lineTo(right - fold, top);
  page.lineTo(right, top + fold);
  page.lineTo(right, bottom);
  page.lineTo(left, bottom);
  page.closeSubpath();
  // One unit wide up to a side of 32, then growing with it: a side of 64 gives 2.
  const qreal line = qMax<qreal>(1.0, s / 32);
  painter.setPen(QPen(QColor(120, 126, 138), line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(QColor(255, 255, 255));
  painter.drawPath(page);
  QPainterPath corner;
  corner.moveTo(right - fold, top);
  corner.lineTo(right - fold, top + fold);
  corner.lineTo(right, top + fold);
  painter.setBrush(QColor(222, 226, 232));
  painter.drawPath(corner);

  if (!kind.letters) {
    // Lines of text on a plain page.
    painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap));
    // Large lines run from 0.40 to 0.84 of the side, small ones from 0.45 to 0.77, so both end
    // above the page's bottom edge at 0.96.
    for (int i = 0; i < (large ? 5 : 3); ++i) {
      const qreal y = s * (large ? 0.40 : 0.45) + i * s * (large ? 0.11 : 0.16);
      painter.drawLine(QPointF(left + s * 0.1, y), QPointF(right - s * 0.1, y));
    }
    // This early return needs its own restore to balance the save above.
    painter.restore();
    return;
  }

  // The sound kinds: a note on the page and a coloured band, lettered at the large size.
  drawNote(painter, QPointF(left + s * 0.2, s * (large ? 0.42 : 0.44)), s * (large ? 0.2 : 0.24),
           colour);
  // The band starts at 0.06, left of the page's edge at 0.18, and ends flush with its right edge.
  const QRectF band(s * 0.06, s * (large ? 0.54 : 0.58), right - s * 0.06, s * (large ? 0.3 : 0.3));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(band, s * 0.05, s * 0.05);
  if (large) {
    QFont font;
    // Set in pixels so that the letters scale with the icon: a side of 32 gives 7.68, rounded to
    // 8.
    font.setPixelSize(qRound(s * 0.24));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(band, Qt::AlignCenter, QLatin1String(kind.letters));
  }
  painter.restore();
}

class FileTypeIconEngine : public QIconEngine {
 public:
  explicit FileTypeIconEngine(int kind) : kind_(kind) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    drawFileType(*painter, rect, kind_, mode == QIcon::Disabled);
  }
  // The icon drawn afresh at the size asked, which for a high-density screen is already the
  // size in device pixels.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return picture;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(kSmallIconSize, kSmallIconSize), QSize(kLargeIconSize, kLargeIconSize)};
  }
  // QIcon clones the engine when a shared icon detaches; the kind is its whole state.
  QIconEngine* clone() const override { return new FileTypeIconEngine(kind_); }
  QString key() const override { return QStringLiteral("FileTypeIconEngine"); }

 private:
  int kind_;
};

}  // namespace

QIcon fileTypeIcon(int kind) {
  if (kind < 0 || kind >= kFileTypeIconCount) kind = kOtherFileIcon;
  // The QIcon takes ownership of the engine.
  return QIcon(new FileTypeIconEngine(kind));
}

}  // namespace explorer
