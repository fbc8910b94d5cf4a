#pragma once
// A one-line label that never grows its layout and never cuts its text silently: a text wider
// than the label ends in an ellipsis, and its tooltip shows the whole text. text() stays whole.

#include <QLabel>

namespace explorer {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  // A file name keeps its extension (ElideMiddle); a message its beginning (ElideRight).
  explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  // The text as it is drawn now.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Qt::TextElideMode mode_;
};

}  // namespace explorer
