#include "ui/window/LogoImage.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "ui/window/LogoPainting.h"

// The name as the build's logo-name tool drew it (cmake/MzrLogoName.cmake).
namespace mzr::logo {
extern const int kNameLeft, kNameTop, kNameWidth, kNameHeight;
extern const unsigned int kNamePixels[];
}  // namespace mzr::logo

namespace mzr {

LogoImage::LogoImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image2"));
  setCursor(Qt::ArrowCursor);
}

void LogoImage::mousePressEvent(QMouseEvent* event) {
  event->accept();
  emit pressed();
}

void LogoImage::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  emit released();
}

bool LogoImage::PaintDrawnName(QPainter& p, const QSize& size) {
  if (logo::kNameWidth <= 0 || size != logo::kSize || p.device()->devicePixelRatio() != 1.0) return false;
  // The picture's pixels stay in the program's read-only data.
  const QImage name(reinterpret_cast<const uchar*>(logo::kNamePixels), logo::kNameWidth, logo::kNameHeight,
                    logo::kNameWidth * 4, QImage::Format_ARGB32_Premultiplied);
  p.drawImage(QPoint(logo::kNameLeft, logo::kNameTop), name);
  return true;
}

void LogoImage::paintEvent(QPaintEvent*) {
  // Drawn rather than loaded, so it stays sharp at any scale factor. At a factor of 1 the
  // name is the build's drawing of it: the same pixels without opening the faces at start.
  QPainter p(this);
  logo::PaintPlate(p, size());
  if (!PaintDrawnName(p, size())) logo::PaintName(p, size());
}

}  // namespace mzr
