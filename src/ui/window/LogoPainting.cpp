/*
 * Draws the logo in two parts: a plate with a rounded, vertically shaded border and a five-bar
 * level-meter mark, and the model name with a smaller tagline beside the mark. Both functions save
 * and restore the painter, so the caller's pen, brush, font and render hints come back unchanged.
 */
#include "ui/window/LogoPainting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace mzr::logo {
namespace {

// Inset by half a pixel so the one-pixel antialiased border lands on whole pixels; for a 100 by 41
// size the rectangle runs from (0.5, 0.5) to (99.5, 40.5), so h is 40.
QRectF Plate(const QSize& size) { return QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5); }

}  // namespace

void PaintPlate(QPainter& p, const QSize& size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = Plate(size);
  QLinearGradient plate(r.topLeft(), r.bottomLeft());
  plate.setColorAt(0, QColor(0x3A, 0x46, 0x55));
  plate.setColorAt(1, QColor(0x17, 0x1E, 0x27));
  p.setPen(QPen(QColor(0x5B, 0x6B, 0x7E), 1));
  p.setBrush(plate);
  p.drawRoundedRect(r, 5, 5);

  // A small level-meter mark: five bars rising left to right.
  const qreal h = r.height();
  const qreal barW = 4;
  // With h = 40 the bars stand on y = top + 31.2 and rise 7.2, 11.6, 16, 20.4 and 24.8; they start
  // at left + 9, 15, 21, 27 and 33, so the last ends at left + 37.
  const qreal baseY = r.top() + h * 0.78;
  for (int i = 0; i < 5; ++i) {
    const qreal barH = h * (0.18 + 0.11 * i);
    const QColor c = i < 3 ? QColor(0x4C, 0xC3, 0x6B) : (i == 3 ? QColor(0xF2, 0xC1, 0x3A) : QColor(0xE5, 0x48, 0x3C));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + 9 + i * (barW + 2), baseY - barH, barW, barH), 1, 1);
  }
  p.restore();
}

void PaintName(QPainter& p, const QSize& size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = Plate(size);
  const qreal h = r.height();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setBold(true);
  // The text starts at left + 42, clear of the mark that ends at left + 37.
  const QRectF textRect(r.left() + 42, r.top(), r.width() - 46, h * 0.66);
  // The largest size at which the name fits beside the mark.
  for (int pixels = qRound(h * 0.42); pixels > 6; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetricsF(font).horizontalAdvance(QStringLiteral("MZR4700")) <= textRect.width()) break;
  }
  p.setFont(font);
  p.setPen(QColor(0xF4, 0xF6, 0xF8));
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("MZR4700"));

  QFont small = font;
  small.setBold(false);
  small.setPixelSize(qRound(h * 0.2));
  small.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  p.setFont(small);
  p.setPen(QColor(0x9F, 0xB3, 0xC8));
  p.drawText(QRectF(r.left() + 42, r.top() + h * 0.66, r.width() - 46, h * 0.3), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("CINEMA AUDIO"));
  p.restore();
}

}  // namespace mzr::logo
