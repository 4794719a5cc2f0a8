/*
 * Keeps sections in its own SectionStore, designed per channel, per slot or copied from a caller,
 * and draws on request: DrawEqualizerGraph evaluates the channel's run of slots through the
 * ResponseCache, hands the curve to the GraphFrame and schedules a repaint of only the rectangle
 * the frame reports as changed. paintEvent emits aboutToPaint and then paints the frame's kept
 * picture.
 */
#include "ui/equalizer/ResponseGraphWidget.h"

#include <QPaintEvent>
#include <QPainter>

namespace mzr {

ResponseGraphWidget::ResponseGraphWidget(QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("PaintBox1"));
  setFixedSize(kGraphWidth, kGraphHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ResponseGraphWidget::ShowChannel(const ParameterImage& image, int channel) {
  DesignChannel(m_store, image, channel);
  DrawEqualizerGraph(channel);
}

void ResponseGraphWidget::ShowSections(const SectionStore& store, int channel) {
  // Passing the widget's own store skips the self-copy.
  if (&store != &m_store) m_store = store;
  DrawEqualizerGraph(channel);
}

void ResponseGraphWidget::DesignSection(const ParameterImage& image, int channel, int band, SectionKind kind) {
  DesignChannelSection(m_store, image, channel, band, kind);
}

void ResponseGraphWidget::DesignChannelSections(const ParameterImage& image, int channel) {
  DesignChannel(m_store, image, channel);
}

void ResponseGraphWidget::DrawEqualizerGraph(int channel) {
  m_channel = channel;
  const int n = SectionCount(channel);
  std::optional<ResponseCurve> curve;
  // With no slots for the channel the curve stays empty, so the frame is handed nothing and keeps
  // only the background.
  if (n > 0) curve = m_evaluation.Evaluate(m_painter.grid(), m_store.First(n), ZeroLineRow(channel));
  const QRect changed = m_frame.Show(curve);
  if (!changed.isEmpty()) update(changed);
}

void ResponseGraphWidget::paintEvent(QPaintEvent* event) {
  emit aboutToPaint();
  QPainter painter(this);
  m_frame.Paint(painter, event->rect());
}

}  // namespace mzr
