#pragma once
// Curves on a logarithmic frequency axis and a dB axis inside a frame of any QPainter: the
// frame's fill and outline, dB and frequency rules with their labels, marked frequency spans
// (shaded or hatched), an area between two curves (a tolerance band), curves with gaps where
// a value is missing, vertical marks and a legend. The alignment dialog's plot and the
// report's plots are drawn with it; the equalizer graph's own pixel-exact drawing
// (EqualizerGraphPainter) lives beside it in this library.
//
// Every curve is given as values over the frequencies the plot was made with (by default the
// response grid's 315 points); a value that is not finite is a gap.

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QString>

#include <span>
#include <vector>

class QPainter;

namespace mzr {

// The axes' ranges: frequencies from loHz at the frame's left to hiHz at its right on a log
// scale, topDb at the frame's top to bottomDb at its bottom.
struct PlotScale {
  double loHz = 20.0;
  double hiHz = 20000.0;
  double topDb = 10.0;
  double bottomDb = -20.0;
};

// How rules and their labels look. A label sits in a box labelWidth x labelHeight: a dB label
// ends labelGap left of the frame, centred on its rule; a frequency label starts labelGap
// under the frame, centred on its rule (the two end labels kept inside the frame's width).
struct RuleStyle {
  QPen line;
  QPen zeroLine;  // the 0 dB rule
  QPen label;
  QFont font;
  double labelWidth = 44.0;
  double labelHeight = 16.0;
  double labelGap = 6.0;
};

struct LegendEntry {
  QPen pen;
  QString text;
};

class CurvePlot final {
 public:
  // hz: the frequency of each value of the curves to come (the response grid's by default).
  CurvePlot(QPainter& painter, const QRect& frame, const PlotScale& scale, std::span<const double> hz = GridFrequencies());

  // The response grid's frequencies, its 315 shown points.
  static std::span<const double> GridFrequencies();

  double X(double hz) const;
  double Y(double db) const;
  const QRect& frame() const { return m_frame; }
  const PlotScale& scale() const { return m_scale; }

  void Fill(const QBrush& brush);
  void Outline(const QPen& pen);

  // Rules every step dB from the bottom of the scale to its top, each with its label.
  void DbRules(double step, const RuleStyle& style);
  // Rules at the given frequencies (those inside the scale), each with its label (20, 500,
  // 1k, 20k).
  void FrequencyRules(std::span<const double> hz, const RuleStyle& style);

  // The frame's full height between two frequencies, inside the frame.
  void MarkSpan(double fromHz, double toHz, const QBrush& brush);
  // The frame's height at one frequency.
  void MarkFrequency(double hz, const QPen& pen);

  // The area between upper and lower (a tolerance band), drawn without outline; points where
  // either is missing are left out.
  void Area(std::span<const double> upper, std::span<const double> lower, const QBrush& brush);
  // A curve, moved by shift dB, antialiased and clipped to the frame; a missing value breaks
  // the line.
  void Curve(std::span<const double> db, const QPen& pen, double shift = 0.0);

  // A row of short lines with their texts from topLeft + (0, 10): a line 16 wide, the text
  // after it, then the next entry.
  void Legend(std::span<const LegendEntry> entries, const QPen& textPen, const QPointF& at);

 private:
  // Whether point n lies inside the scale's frequencies (with a few percent to spare, so a
  // line reaches the frame's edges).
  bool Shown(std::size_t n) const;

  QPainter& m_painter;
  QRect m_frame;
  PlotScale m_scale;
  std::span<const double> m_hz;
};

// The label of a frequency on an axis: 20, 500, 1k, 2.5k.
QString FrequencyLabel(double hz);

}  // namespace mzr
