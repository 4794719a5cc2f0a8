/*
 * Draws onto a caller's QPainter inside one frame: X and Y turn hertz (log scale) and dB (linear)
 * into frame pixels, and every drawing method goes through them. Curves, areas and marks are
 * clipped by a FrameClip, which saves the painter on entry and restores it on exit, so pens and
 * render hints set there do not reach the caller. Values are matched by index to the frequencies
 * given at construction. A value that is not finite, or lies outside the scale plus kReach, breaks
 * a curve or is left out of an area.
 */
#include "plot/CurvePlot.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

#include "dsp/ResponseGrid.h"

namespace mzr {
namespace {

// A line reaches past the scale's ends by this factor, so it meets the frame's edges.
constexpr double kReach = 1.03;

// Clips painting to the frame for as long as it lives, inside any clip already set.
class FrameClip final {
 public:
  FrameClip(QPainter& painter, const QRect& frame) : m_painter(painter) {
    m_painter.save();
    // IntersectClip keeps a clip the caller already set; with no clip set, the frame simply
    // becomes the clip.
    m_painter.setClipRect(frame, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  ~FrameClip() { m_painter.restore(); }
  FrameClip(const FrameClip&) = delete;
  FrameClip& operator=(const FrameClip&) = delete;

 private:
  QPainter& m_painter;
};

}  // namespace

// QString::number drops trailing zeros, so 2500 gives "2.5k", 20000 gives "20k" and 500 stays
// "500".
QString FrequencyLabel(double hz) {
  return hz >= 1000 ? QString::number(hz / 1000) + QLatin1Char('k') : QString::number(hz);
}

std::span<const double> CurvePlot::GridFrequencies() {
  // The grid is built once on the first call and lives for the whole program, so the returned span
  // stays valid. Only its first kGridPoints values are given.
  static const ResponseGrid grid;
  return std::span<const double>(grid.hz().data(), kGridPoints);
}

CurvePlot::CurvePlot(QPainter& painter, const QRect& frame, const PlotScale& scale, std::span<const double> hz)
    : m_painter(painter), m_frame(frame), m_scale(scale), m_hz(hz) {}

// hz must be positive. On the default 20 Hz to 20 kHz scale, 632 Hz lands near the middle, since
// 632/20 is about 10^1.5 and 20000/20 is 10^3.
double CurvePlot::X(double hz) const {
  return m_frame.left() + m_frame.width() * std::log(hz / m_scale.loHz) / std::log(m_scale.hiHz / m_scale.loHz);
}

// With topDb 10 and bottomDb -20, 0 dB lies a third of the way down the frame.
double CurvePlot::Y(double db) const {
  return m_frame.top() + m_frame.height() * (m_scale.topDb - db) / (m_scale.topDb - m_scale.bottomDb);
}

// On the default scale this keeps points from about 19.4 Hz to 20.6 kHz, so a curve runs one step
// past each edge and the frame clip cuts it there.
bool CurvePlot::Shown(std::size_t n) const {
  const double hz = m_hz[n];
  return hz >= m_scale.loHz / kReach && hz <= m_scale.hiHz * kReach;
}

void CurvePlot::Fill(const QBrush& brush) { m_painter.fillRect(m_frame, brush); }

void CurvePlot::Outline(const QPen& pen) {
  m_painter.save();
  m_painter.setPen(pen);
  m_painter.setBrush(Qt::NoBrush);
  m_painter.drawRect(m_frame);
  m_painter.restore();
}

void CurvePlot::DbRules(double step, const RuleStyle& style) {
  // The negated test also turns away NaN; with zero, negative or NaN steps the loop below would
  // never end.
  if (!(step > 0.0)) return;
  m_painter.save();
  m_painter.setFont(style.font);
  // The 1e-9 slack keeps the top rule when repeated adding lands just above topDb: -20 stepping by
  // 5 draws -20, -15, ... 10.
  for (double db = m_scale.bottomDb; db <= m_scale.topDb + 1e-9; db += step) {
    m_painter.setPen(db == 0.0 ? style.zeroLine : style.line);
    m_painter.drawLine(QPointF(m_frame.left(), Y(db)), QPointF(m_frame.right(), Y(db)));
    m_painter.setPen(style.label);
    m_painter.drawText(QRectF(m_frame.left() - style.labelGap - style.labelWidth, Y(db) - style.labelHeight / 2,
                              style.labelWidth, style.labelHeight),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
  }
  m_painter.restore();
}

void CurvePlot::FrequencyRules(std::span<const double> hz, const RuleStyle& style) {
  m_painter.save();
  m_painter.setFont(style.font);
  const double w = style.labelWidth;
  for (const double f : hz) {
    // The 0.1 percent tolerance keeps end frequencies that rounding puts just outside the scale.
    if (f < m_scale.loHz / 1.001 || f > m_scale.hiHz * 1.001) continue;
    const double x = X(f);
    m_painter.setPen(style.line);
    m_painter.drawLine(QPointF(x, m_frame.top()), QPointF(x, m_frame.bottom()));
    // The end labels stay inside the frame's width, clear of the dB labels.
    const bool first = f <= m_scale.loHz * 1.001;
    const bool last = f >= m_scale.hiHz / 1.001;
    const Qt::Alignment align = first ? Qt::AlignLeft : last ? Qt::AlignRight : Qt::AlignHCenter;
    // With labelWidth 44 and a rule at x 300, a middle label's box starts at 278.
    const double left = first ? x : last ? x - w : x - w / 2;
    m_painter.setPen(style.label);
    m_painter.drawText(QRectF(left, m_frame.bottom() + style.labelGap, w, style.labelHeight), align | Qt::AlignVCenter,
                       FrequencyLabel(f));
  }
  m_painter.restore();
}

void CurvePlot::MarkSpan(double fromHz, double toHz, const QBrush& brush) {
  const FrameClip clip(m_painter, m_frame);
  m_painter.fillRect(QRectF(QPointF(X(fromHz), m_frame.top()), QPointF(X(toHz), m_frame.top() + m_frame.height())), brush);
}

void CurvePlot::MarkFrequency(double hz, const QPen& pen) {
  const FrameClip clip(m_painter, m_frame);
  m_painter.setPen(pen);
  m_painter.drawLine(QPointF(X(hz), m_frame.top()), QPointF(X(hz), m_frame.bottom()));
}

void CurvePlot::Area(std::span<const double> upper, std::span<const double> lower, const QBrush& brush) {
  QPolygonF top;
  QPolygonF bottom;
  const std::size_t n = std::min({m_hz.size(), upper.size(), lower.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(upper[i]) || !std::isfinite(lower[i]) || !Shown(i)) continue;
    top << QPointF(X(m_hz[i]), Y(upper[i]));
    // The lower points are prepended so they run right to left; top + bottom is then one outline
    // along the upper curve and back along the lower.
    bottom.prepend(QPointF(X(m_hz[i]), Y(lower[i])));
  }
  if (top.size() < 2) return;
  const FrameClip clip(m_painter, m_frame);
  m_painter.setRenderHint(QPainter::Antialiasing, true);
  m_painter.setPen(Qt::NoPen);
  m_painter.setBrush(brush);
  m_painter.drawPolygon(top + bottom);
}

void CurvePlot::Curve(std::span<const double> db, const QPen& pen, double shift) {
  const FrameClip clip(m_painter, m_frame);
  m_painter.setRenderHint(QPainter::Antialiasing, true);
  m_painter.setPen(pen);
  m_painter.setBrush(Qt::NoBrush);
  QPolygonF run;
  const std::size_t n = std::min(m_hz.size(), db.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A gap draws the run collected so far; a single point is dropped, since a polyline needs two.
    if (!std::isfinite(db[i]) || !Shown(i)) {
      if (run.size() > 1) m_painter.drawPolyline(run);
      run.clear();
      continue;
    }
    run << QPointF(X(m_hz[i]), Y(db[i] + shift));
  }
  if (run.size() > 1) m_painter.drawPolyline(run);
}

void CurvePlot::Legend(std::span<const LegendEntry> entries, const QPen& textPen, const QPointF& at) {
  m_painter.save();
  double x = at.x();
  for (const LegendEntry& entry : entries) {
    m_painter.setPen(entry.pen);
    m_painter.drawLine(QPointF(x, at.y() + 10), QPointF(x + 16, at.y() + 10));
    m_painter.setPen(textPen);
    m_painter.drawText(QPointF(x + 20, at.y() + 14), entry.text);
    // The next entry starts 36 pixels plus this text's width later: 16 for the line, a 4 gap, the
    // text, then 16 spare.
    x += 36 + m_painter.fontMetrics().horizontalAdvance(entry.text);
  }
  m_painter.restore();
}

}  // namespace mzr
