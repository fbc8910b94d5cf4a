#pragma once
// The About box's picture, drawn as vectors so that it stays sharp at any device pixel ratio.

#include <QSize>

class QPainter;

namespace explorer {

inline constexpr QSize kAboutPictureSize{474, 359};

// Paints the picture at its size in logical pixels, from the painter's origin.
void drawAboutPicture(QPainter& painter);

}  // namespace explorer
