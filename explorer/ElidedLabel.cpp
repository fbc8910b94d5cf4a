/*
 * Draws a label's text shortened to the current width while text() keeps the whole; painting and
 * the tooltip both go through shownText(), so they agree on whether the text is cut.
 */
#include "ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace explorer {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  // Ignored makes the layout disregard the width hint, which grows with the text.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
  // Leaves room for about an ellipsis, so a long text does not hold the window wide.
  return {fontMetrics().horizontalAdvance(QStringLiteral("...")),
          QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shownText());
}

bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Only a cut text needs its tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    if (shownText() != text())
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    // Handled here in both cases, so QLabel does not show a tooltip of its own.
    return true;
  }
  return QLabel::event(event);
}

}  // namespace explorer
