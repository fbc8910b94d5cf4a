/*
 * Shows progress by lighting child widgets over a painted background. The constructor creates them
 * hidden and stores them in lighting order, so progress is just a longer visible prefix of the
 * array. Whatever shows or hides images then calls updateValueText, which keeps the accessible
 * percentage in step.
 */
#include "ProgressPanel.h"

#include <QPainter>

#include "Artwork.h"

namespace explorer {
namespace {

constexpr int kColumnsX[6] = {18, 30, 42, 55, 68, 81};
constexpr int kRowsY[6] = {30, 42, 54, 66, 78, 90};
constexpr int kImageSize = 12;

// One lit cell of the indicator.
class ProgressImage : public QWidget {
 public:
  explicit ProgressImage(QWidget* parent) : QWidget(parent) {
    setFixedSize(kImageSize, kImageSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawProgressCell(painter, rect());
  }
};

}  // namespace

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent) {
  setFixedSize(112, 114);
  // A screen reader follows a transfer through the panel's name and its value.
  setAccessibleName(tr("Transfer progress"));
  // Along each anti-diagonal d = row + column, from its lowest row upwards.
  int number = 0;
  // For d = 1 the rows run 1, 0, giving zb02 at the left of the second row and zb03 at the top.
  // From d = 6 on, the start is held at row 5 and the column limit ends the loop early.
  for (int d = 0; d <= 10; ++d) {
    for (int row = std::min(d, 5); row >= 0 && d - row <= 5; --row) {
      const int column = d - row;
      auto* image = new ProgressImage(this);
      image->setObjectName(QStringLiteral("zb%1").arg(number + 1, 2, 10, QLatin1Char('0')));
      image->move(kColumnsX[column], kRowsY[row]);
      image->hide();
      images_[static_cast<size_t>(number++)] = image;
    }
  }
  updateValueText();
}

// A count above 36 is cut to 36; zero or less shows nothing new.
void ProgressPanel::showFirst(int count) {
  for (int i = 0; i < std::min(count, kImages); ++i) images_[static_cast<size_t>(i)]->show();
  updateValueText();
}

void ProgressPanel::hideImages() {
  for (QWidget* image : images_) image->hide();
  updateValueText();
}

void ProgressPanel::updateValueText() {
  // Integer division rounds down: 35 images give 97, and only all 36 give 100.
  setAccessibleDescription(tr("%1 percent").arg(visibleImages() * 100 / kImages));
}

int ProgressPanel::visibleImages() const {
  int shown = 0;
  // isVisibleTo counts the images not hidden themselves, even while the panel or its window is
  // hidden.
  for (QWidget* image : images_) shown += image->isVisibleTo(this) ? 1 : 0;
  return shown;
}

void ProgressPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawProgressPanelPicture(painter, rect());
}

}  // namespace explorer
