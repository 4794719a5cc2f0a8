#pragma once
// The maker's logo, drawn: a dark plate with a level-meter mark, the name "MZR4700" and
// "CINEMA AUDIO" beside it. Qt Gui only, so that the build's logo-name tool draws it exactly
// as the window does.

#include <QSize>

class QPainter;

namespace mzr::logo {

// The logo's size in the window.
inline constexpr QSize kSize(138, 44);

// The plate and the mark, over whatever the painter holds.
void PaintPlate(QPainter& p, const QSize& size);
// The name and the line under it, over the plate, in DejaVu Sans.
void PaintName(QPainter& p, const QSize& size);

}  // namespace mzr::logo
