#pragma once
// The progress indicator: a 112 x 114 panel with a picture and 36 small images on a 6 x 6 grid,
// numbered along the anti-diagonals from the top-left corner (zb01 top-left, zb02 below it, zb03
// right of zb01, ... zb36 bottom-right); the first n of them show the progress of a transfer.

#include <QWidget>
#include <array>

namespace explorer {

class ProgressPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kImages = 36;

  explicit ProgressPanel(QWidget* parent = nullptr);
  // Shows images 1 to count; the others stay as they are.
  void showFirst(int count);
  void hideImages();
  int visibleImages() const;
  // The image numbered 1 to 36, in the order they are shown.
  QWidget* image(int number) const { return images_[static_cast<size_t>(number - 1)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The value a screen reader announces: the share of images shown, in percent.
  void updateValueText();

  std::array<QWidget*, kImages> images_{};
};

}  // namespace explorer
