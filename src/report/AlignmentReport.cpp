/*
 * Renders a room-alignment report with one page per channel and saves it as a PNG or a PDF.
 * ForUnit builds the input with an entry for every channel up to the subwoofer, fitted or
 * settings-only. Write asks Render for the whole file in memory: a PNG stacks the pages rendered
 * by RenderPage into one tall picture, and a PDF paints them through PaintPage onto A4 pages at
 * 150 dpi. Both paths end in PaintChannelPage, which draws the header, the fit summary, the
 * verdict from JudgeAgainstTolerance, two plots through DrawPlot, the settings table and a footer
 * to sign.
 */
#include "report/AlignmentReport.h"

#include <algorithm>

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

#include "align/AlignmentTarget.h"
#include "dsp/FilterDesign.h"
#include "dsp/ResponseEvaluation.h"
#include "dsp/ResponseGrid.h"
#include "model/ValueFormat.h"
#include "plot/CurvePlot.h"

namespace mzr {
namespace {

// Page margin in page pixels. Line and Wrapped let text run right up to kPageWidth minus this
// margin.
constexpr int kMargin = 80;
const QColor kBeforeColour(255, 140, 0);
// Alpha 110 of 255, so the dB and frequency rules drawn before the band still show through it.
const QColor kToleranceColour(90, 90, 200, 110);

// Takes the explicit size, so the view does not have to be null-terminated.
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// One line of text at (x, baseline y), cut with an ellipsis where it would leave the page.
void Line(QPainter& painter, int x, int y, const QString& text) {
  // Width left between x and the right margin. Text longer than that is cut with an ellipsis.
  const int width = AlignmentReport::kPageWidth - kMargin - x;
  painter.drawText(QPoint(x, y), painter.fontMetrics().elidedText(text, Qt::ElideRight, width));
}

// Text wrapped over as many lines as it takes from baseline y; gives the next baseline.
int Wrapped(QPainter& painter, int x, int y, const QString& text) {
  // The box's top sits one ascent above y, so the first baseline falls on y. The height of 400 is
  // the most room the text gets; boundingRect measures the height it actually used, and 4 pixels
  // of gap are added below it.
  const QRect room(x, y - painter.fontMetrics().ascent(), AlignmentReport::kPageWidth - kMargin - x, 400);
  const QRect used = painter.boundingRect(room, Qt::TextWordWrap, text);
  painter.drawText(room, Qt::TextWordWrap, text);
  return y + used.height() + 4;
}

// Keeps only the file names and drops the directories. An empty list gives an empty string.
QString FileNames(const QStringList& paths) {
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  return names.join(QStringLiteral(", "));
}

// Channels 0 to 5 get a name. Any other number prints "?".
QString ChannelName(int channel) {
  static const char* const names[] = {"Left", "Center", "Right", "Left Surround", "Right Surround", "Subwoofer"};
  return channel >= 0 && channel <= 5 ? QString::fromLatin1(names[channel]) : QStringLiteral("?");
}

// Magnitudes under 0.005 are shown as 0.00, so -0.003 gives "0.00" instead of "-0.00". Positive
// values get a plus sign: 1.234 gives "+1.23" and -2.5 gives "-2.50".
QString SignedDb(double db) {
  if (!std::isfinite(db)) return QStringLiteral("\u2013");  // not measured there: a dash, never "nan"
  const double shown = std::abs(db) < 0.005 ? 0.0 : db;
  return (shown > 0 ? QStringLiteral("+") : QString()) + QString::number(shown, 'f', 2);
}

// The curve is held by pointer and not owned, so it must outlive the DrawPlot call that uses it.
struct PlotCurve {
  const GridCurve* db;
  QPen pen;
};

// Defaults to 20 Hz-20 kHz. The tolerance band is drawn only when target is also set, and no
// fitRange means nothing is shaded.
struct PlotSpec {
  double loHz = 20.0;
  double hiHz = 20000.0;
  std::optional<FrequencySpan> fitRange;  // shaded outside
  std::vector<FrequencySpan> leftOut;     // hatched
  const GridCurve* target = nullptr;      // the tolerance band is drawn around it
  std::optional<ToleranceBand> band;
};

// The frequencies labelled on an axis from lo to hi Hz.
std::vector<double> AxisLabels(double lo, double hi) {
  std::vector<double> out;
  const double all[] = {20, 30, 40, 50, 60, 80, 100, 150, 200, 300, 500, 1000, 2000, 5000, 10000, 20000};
  // An axis is narrow when hi/lo is under 20. For example, 20-200 Hz (ratio 10) keeps 30, 40, 60,
  // 80 and 150, while 20 Hz-20 kHz drops them so the labels don't crowd.
  const bool narrow = hi / lo < 20.0;
  for (double hz : all) {
    // The 0.1% slack keeps a label that sits right at lo or hi even after rounding in the
    // arithmetic.
    if (hz < lo / 1.001 || hz > hi * 1.001) continue;
    if (!narrow && (hz == 30 || hz == 40 || hz == 60 || hz == 80 || hz == 150 || hz == 300)) continue;
    out.push_back(hz);
  }
  return out;
}

// The band's limits around the target at each grid point (missing where it gives none).
struct BandEdges {
  GridCurve upper;
  GridCurve lower;
};

// The target plus the band's upper and lower offsets at each grid frequency. Where band.At gives
// nothing, both edges are NaN, which DrawPlot's range scan skips.
BandEdges EdgesOf(const GridCurve& target, const ToleranceBand& band) {
  const ResponseGrid grid;
  BandEdges edges;
  for (std::size_t n = 0; n < kGridPoints; ++n) {
    const auto limits = band.At(grid.hz()[n]);
    edges.upper[n] = limits ? target[n] + limits->upper : std::numeric_limits<double>::quiet_NaN();
    edges.lower[n] = limits ? target[n] + limits->lower : std::numeric_limits<double>::quiet_NaN();
  }
  return edges;
}

// A plot scaled to its data: the dB axis spans every curve's values between lo and hi Hz,
// rounded out to 5 dB, so nothing is clipped; its labels stay left of the frame and the
// frequencies under it, inside frame's margins.
void DrawPlot(QPainter& painter, const QRect& frame, const QString& caption, const std::vector<PlotCurve>& curves,
              const PlotSpec& plot) {
  const ResponseGrid grid;
  std::optional<BandEdges> edges;
  if (plot.target && plot.band) edges = EdgesOf(*plot.target, *plot.band);
  double top = -std::numeric_limits<double>::infinity(), bottom = std::numeric_limits<double>::infinity();
  const auto consider = [&](double v) {
    if (!std::isfinite(v)) return;
    top = std::max(top, v);
    bottom = std::min(bottom, v);
  };
  for (std::size_t n = 0; n < kGridPoints; ++n) {
    const double hz = grid.hz()[n];
    // Only grid points between loHz and hiHz set the dB range, so the 20-200 Hz subwoofer plot is
    // scaled to its own part of the curves.
    if (hz < plot.loHz || hz > plot.hiHz) continue;
    for (const PlotCurve& c : curves) consider((*c.db)[n]);
    if (edges) {
      consider(edges->upper[n]);
      consider(edges->lower[n]);
    }
  }
  // With no finite value in range, the axis falls back to ±5 dB before rounding.
  if (!std::isfinite(top)) top = 5.0, bottom = -5.0;
  // Pads each end by 0.5 dB and rounds out to a multiple of 5. For example, top 7.8 becomes
  // ceil(8.3/5)*5 = 10, and bottom -3.2 becomes floor(-3.7/5)*5 = -5.
  top = std::ceil((top + 0.5) / 5.0) * 5.0;
  bottom = std::floor((bottom - 0.5) / 5.0) * 5.0;
  // Keeps the axis at least 20 dB tall, centred on a multiple of 5. Continuing the example, the 15
  // dB span gets middle = round(5/10)*5 = 5, which gives 15 to -5.
  if (top - bottom < 20.0) {
    const double middle = std::round((top + bottom) / 10.0) * 5.0;
    top = middle + 10.0;
    bottom = middle - 10.0;
  }
  // Rules every 10 dB on an axis taller than 45 dB, otherwise every 5 dB.
  const double step = top - bottom > 45.0 ? 10.0 : 5.0;
  painter.save();
  painter.setFont(QFont(QStringLiteral("Sans"), 8, QFont::DemiBold));
  painter.setPen(Qt::black);
  // The caption sits 26 pixels above the frame and starts 50 pixels to its left, level with the dB
  // labels.
  painter.drawText(QRect(frame.left() - 50, frame.top() - 26, AlignmentReport::kPageWidth - frame.left() + 40, 22), Qt::AlignLeft | Qt::AlignVCenter, caption);
  CurvePlot graph(painter, frame, PlotScale{plot.loHz, plot.hiHz, top, bottom});
  // Paint order decides what covers what: fill, shaded spans, rules, tolerance band, curves, then
  // the outline on top.
  graph.Fill(Qt::white);
  // Outside the fit range: grey; the left-out dips: hatched.
  if (plot.fitRange) {
    const QColor grey(225, 225, 225);
    // The clamps keep each shaded span inside lo..hi. A fit range starting below loHz gives the
    // empty span lo..lo.
    graph.MarkSpan(plot.loHz, std::max(plot.loHz, plot.fitRange->fromHz), grey);
    graph.MarkSpan(std::min(plot.hiHz, plot.fitRange->toHz), plot.hiHz, grey);
  }
  for (const FrequencySpan& span : plot.leftOut) {
    graph.MarkSpan(span.fromHz, span.toHz, QBrush(QColor(220, 60, 60, 140), Qt::BDiagPattern));
  }
  RuleStyle rules;
  rules.line = QPen(QColor(200, 200, 200), 1, Qt::DotLine);
  rules.zeroLine = QPen(QColor(200, 200, 200), 1, Qt::SolidLine);
  rules.label = QPen(QColor(60, 60, 60));
  rules.font = QFont(QStringLiteral("Sans"), 8);
  rules.labelWidth = 44;
  rules.labelHeight = 16;
  rules.labelGap = 6;
  graph.DbRules(step, rules);
  // The same rule style is reused for the frequency axis, with wider labels and a smaller gap.
  rules.labelWidth = 50;
  rules.labelGap = 3;
  const std::vector<double> labels = AxisLabels(plot.loHz, plot.hiHz);
  graph.FrequencyRules(labels, rules);
  if (edges) graph.Area(edges->upper, edges->lower, kToleranceColour);
  for (const PlotCurve& c : curves) graph.Curve(*c.db, c.pen);
  graph.Outline(QPen(QColor(90, 90, 90), 1));
  painter.restore();
}

void PaintChannelPage(QPainter& painter, const AlignmentReportInput& input, const ReportChannel& rc) {
  // The fitted channel is described from the fit's image, and an unfitted one from the unit's
  // image as it is.
  const ParameterImage& image = rc.fit ? rc.fit->image : input.image;
  const bool sub = rc.channel == kSubwooferChannel;
  painter.fillRect(QRect(0, 0, AlignmentReport::kPageWidth, AlignmentReport::kPageHeight), Qt::white);
  painter.setPen(Qt::black);
  int y = kMargin;
  painter.setFont(QFont(QStringLiteral("Sans"), 18, QFont::Bold));
  painter.drawText(QPoint(kMargin, y), QStringLiteral("Room alignment: channel %1, %2").arg(rc.channel).arg(ChannelName(rc.channel)));
  y += 40;
  painter.setFont(QFont(QStringLiteral("Sans"), 10));
  const Mac mac = image.macAddress();
  Line(painter, kMargin, y, QStringLiteral("Hall: %1    Screen: %2    MAC: %3    Date: %4")
                                           .arg(QString::fromStdString(image.Text(TextField::theaterName)),
                                                QString::fromStdString(image.Text(TextField::screenNumber)),
                                                Text(FormatMac(mac)), input.date.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
  y += 26;
  if (rc.fit) {
    const FitResult& f = *rc.fit;
    Line(painter, kMargin, y, QStringLiteral("Target: %1").arg(rc.targetName));
    y += 22;
    // Frequencies are printed with no decimals. The mode text differs for an exact fit, the
    // subwoofer and the other channels, and the roll-off clause is added only when the fit moved
    // its lower limit.
    y = Wrapped(painter, kMargin, y, QStringLiteral("Fitted from %1 Hz to %2 Hz (%3)%4")
                                  .arg(f.fromHz, 0, 'f', 0)
                                  .arg(f.toHz, 0, 'f', 0)
                                  .arg(f.mode == FitMode::exact ? QStringLiteral("exact fit")
                                       : sub ? QStringLiteral("installer's fit: 1/%1-octave smoothing, narrow dips left out, the sections' boost "
                                                              "at most +3 dB by their range").arg(f.smoothingFraction)
                                             : QStringLiteral("installer's fit: 1/%1-octave smoothing, boost at most %2 dB above the median")
                                                   .arg(f.smoothingFraction)
                                                   .arg(f.maxBoostDb, 0, 'f', 1))
                                  .arg(f.rollOffHz ? QStringLiteral("; lower limit moved up to the roll-off at %1 Hz, no boost below it").arg(*f.rollOffHz, 0, 'f', 0) : QString()));
    // Every position, wrapped over as many lines as it takes.
    y = Wrapped(painter, kMargin, y, QStringLiteral("%1 measurement position(s): %2").arg(rc.measurements.size()).arg(FileNames(rc.measurements)));
    if (rc.live) {
      const LiveMeasurementInfo& live = *rc.live;
      y = Wrapped(painter, kMargin, y, QStringLiteral("Measured in the program with the unit's pink noise: microphone %1; calibration %2; "
                                                      "%3 s averaged per seat; signal-to-noise at least %4 dB in the fit range")
                                          .arg(live.microphone.isEmpty() ? QStringLiteral("\u2013") : live.microphone,
                                               live.calibration.isEmpty() ? QStringLiteral("none") : live.calibration)
                                          .arg(live.secondsPerSeat, 0, 'f', 1)
                                          .arg(live.signalToNoiseDb, 0, 'f', 1));
      // The verification text gets its own paragraph only when it is non-empty.
      if (!live.verification.isEmpty()) y = Wrapped(painter, kMargin, y, live.verification);
    }
    QStringList leftOut;
    for (const FrequencySpan& span : f.leftOut) leftOut << QStringLiteral("%1-%2 Hz").arg(span.fromHz, 0, 'f', 0).arg(span.toHz, 0, 'f', 0);
    if (!leftOut.isEmpty()) {
      y = Wrapped(painter, kMargin, y, QStringLiteral("Left out of the fit (narrow dips no equalizer fills): %1").arg(leftOut.join(QStringLiteral(", "))));
    }
    y = Wrapped(painter, kMargin, y, QStringLiteral("Reference level (1/3-octave bands %1): %2 dB before, %3 dB predicted; output-level change to keep it: %4 dB")
                                  .arg(rc.channel == kSubwooferChannel ? QStringLiteral("in the fit range") : QStringLiteral("500 Hz-2 kHz"))
                                  .arg(f.referenceBefore, 0, 'f', 1)
                                  .arg(f.referenceAfter, 0, 'f', 1)
                                  .arg(SignedDb(f.levelChangeDb)));
    // An explicit tolerance text wins. Otherwise the description comes from the band built for
    // this channel and fit range.
    y = Wrapped(painter, kMargin, y, rc.tolerance.isEmpty() ? QString::fromStdString(BandFor(rc.channel, f.fromHz, f.toHz, f.subwooferToleranceDb).Source()) : rc.tolerance);
    y += 6;
    // The verdict: every 1/3-octave band in the fit range and not left out, inside the band.
    const ToleranceJudgement verdict =
        JudgeAgainstTolerance(f, [&f](double hz) { return CurveAt(f.after, hz) - CurveAt(f.target, hz); }, false);
    const int judged = verdict.judged;
    const int outside = verdict.outside;
    painter.save();
    painter.setFont(QFont(QStringLiteral("Sans"), 12, QFont::Bold));
    // Green PASS when no band is outside, otherwise red FAIL. With no judged bands the line reads
    // PASS, 0 of 0.
    painter.setPen(outside == 0 ? QColor(0, 120, 0) : QColor(180, 0, 0));
    Line(painter, kMargin, y, QStringLiteral("Verdict (predicted): %1, %2 of %3 bands inside the tolerance")
                                  .arg(outside == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                                  .arg(judged - outside)
                                  .arg(judged));
    painter.restore();
    y += 26;
    painter.setFont(QFont(QStringLiteral("Sans"), 10, QFont::Bold));
    Line(painter, kMargin, y, QStringLiteral("RMS deviation from the target, level removed: before %1 dB, after %2 dB (predicted)")
                                             .arg(f.rmsBefore, 0, 'f', 2)
                                             .arg(f.rmsAfter, 0, 'f', 2));
    // Leaves room for the plot's caption, which DrawPlot draws 26 pixels above the frame.
    y += 46;
    PlotSpec plot;
    plot.loHz = 20.0;
    plot.hiHz = sub ? 200.0 : 20000.0;
    plot.fitRange = FrequencySpan{f.fromHz, f.toHz};
    plot.leftOut = f.leftOut;
    plot.target = &f.target;
    plot.band = BandFor(rc.channel, f.fromHz, f.toHz, f.subwooferToleranceDb);
    // The frame starts 50 pixels right of the margin to leave room for the dB labels on its left.
    DrawPlot(painter, QRect(kMargin + 50, y, AlignmentReport::kPageWidth - 2 * kMargin - 50, 380),
             QStringLiteral("dB: target dashed, tolerance blue, measured grey, before orange, after green; "
                            "shaded: not fitted, hatched: left out"),
             {{&f.measured, QPen(QColor(150, 150, 150), 1.0)},
              {&f.target, QPen(Qt::black, 1.4, Qt::DashLine)},
              {&f.before, QPen(kBeforeColour, 1.8)},
              {&f.after, QPen(QColor(0, 150, 0), 2.2)}},
             plot);
    y += 380 + 56;
  } else {
    painter.drawText(QPoint(kMargin, y), QStringLiteral("Not measured in this session: the channel's settings as they are."));
    y += 46;
  }
  // The fitted equalizer curve when there is a fit. Otherwise the response computed from the
  // channel's current settings.
  const GridCurve eqCurve = rc.fit ? rc.fit->equalizer : ChannelResponse(image, rc.channel);
  PlotSpec eqSpec;
  eqSpec.loHz = 20.0;
  eqSpec.hiHz = sub ? 200.0 : 20000.0;
  if (rc.fit) {
    eqSpec.fitRange = FrequencySpan{rc.fit->fromHz, rc.fit->toHz};
    eqSpec.leftOut = rc.fit->leftOut;
  }
  DrawPlot(painter, QRect(kMargin + 50, y, AlignmentReport::kPageWidth - 2 * kMargin - 50, 240),
           QStringLiteral("Equalizer's own combined response as set, dB"), {{&eqCurve, QPen(QColor(0, 90, 200), 2.0)}}, eqSpec);
  y += 240 + 50;

  // The settings as a table: for the bands two blocks of rows side by side, each row the band,
  // the gain set and the deviation from the target at its centre before and after.
  painter.setFont(QFont(QStringLiteral("Sans"), 11, QFont::Bold));
  painter.drawText(QPoint(kMargin, y), QStringLiteral("Settings"));
  y += 30;
  painter.setFont(QFont(QStringLiteral("Sans"), 9));
  // The cell lambda centres text vertically in a row whose bottom lies 6 pixels below the baseline
  // yy.
  const int rowHeight = 24;
  const auto cell = [&](int x, int yy, int w, const QString& text, Qt::Alignment align) {
    painter.drawText(QRect(x, yy - rowHeight + 6, w, rowHeight), align | Qt::AlignVCenter, text);
  };
  // The subwoofer has no band table: it lists its two sections and its low-pass filter instead.
  if (rc.channel == kSubwooferChannel) {
    for (int k = 0; k < 2; ++k) {
      const SubPeq p = image.subPeq(k);
      Line(painter, kMargin, y, QStringLiteral("Section %1: %2 Hz, Q %3, gain %4").arg(k + 1).arg(p.freq).arg(Text(FormatQ(p.qIndex)), Text(FormatTenthsDb(p.gain))));
      y += rowHeight;
    }
    Line(painter, kMargin, y, QStringLiteral("Low-pass: %1, %2 (left as set)")
                                  .arg(Text(BassCornerLabel(image.subLpfFreq())))
                                  .arg(SlopeDbPerOctave(image.subLpfSlope()) ? QStringLiteral("%1 dB/oct").arg(*SlopeDbPerOctave(image.subLpfSlope())) : QStringLiteral("off")));
  } else {
    // Two blocks, each half the printable width, with 14 band rows under one header row. Band k
    // goes to block k/14 and row k%14+1, so band 17 lands in block 1, row 4.
    const int blockWidth = (AlignmentReport::kPageWidth - 2 * kMargin) / 2;
    const int rowsPerBlock = 14;
    for (int block = 0; block < 2; ++block) {
      const int x = kMargin + block * blockWidth;
      painter.save();
      painter.setFont(QFont(QStringLiteral("Sans"), 9, QFont::Bold));
      cell(x, y, 90, QStringLiteral("Band"), Qt::AlignLeft);
      cell(x + 70, y, 80, QStringLiteral("Gain"), Qt::AlignRight);
      if (rc.fit) {
        cell(x + 150, y, 95, QStringLiteral("Before"), Qt::AlignRight);
        cell(x + 245, y, 95, QStringLiteral("After"), Qt::AlignRight);
        cell(x + 345, y, 110, QStringLiteral("Tolerance"), Qt::AlignRight);
      }
      painter.restore();
    }
    for (int band = 0; band < kGeqBands; ++band) {
      const int x = kMargin + (band / rowsPerBlock) * blockWidth;
      const int yy = y + (band % rowsPerBlock + 1) * rowHeight;
      cell(x, yy, 90, Text(GeqBandLabel(band)), Qt::AlignLeft);
      cell(x + 70, yy, 80, Text(FormatTenthsDb(image.geqGain(rc.channel, band))), Qt::AlignRight);
      if (rc.fit) {
        const BandRow& b = rc.fit->bands[static_cast<std::size_t>(band)];
        cell(x + 150, yy, 95, SignedDb(b.residualBefore), Qt::AlignRight);
        cell(x + 245, yy, 95, SignedDb(b.residualAfter), Qt::AlignRight);
        const auto limits = BandFor(rc.channel, rc.fit->fromHz, rc.fit->toHz, rc.fit->subwooferToleranceDb).At(b.hz);
        // A band is judged only when it is in the fit range, not left out, has tolerance limits
        // there and has a finite residual. A judged band outside the limits prints OUT in red.
        const bool judged = b.inRange && !b.leftOut && limits && std::isfinite(b.residualAfter);
        const bool inside = judged && b.residualAfter >= limits->lower && b.residualAfter <= limits->upper;
        painter.save();
        if (judged && !inside) painter.setPen(QColor(180, 0, 0));
        cell(x + 345, yy, 110, b.leftOut ? QStringLiteral("left out") : !judged ? QStringLiteral("\u2013") : inside ? QStringLiteral("in") : QStringLiteral("OUT"),
             Qt::AlignRight);
        painter.restore();
      }
    }
    // Moves past the header row, 14 band rows and one blank row.
    y += (rowsPerBlock + 2) * rowHeight;
    const ToneControl tone = image.toneControl(rc.channel);
    Line(painter, kMargin, y, QStringLiteral("Bass shelf %1 at %2;  treble shelf %3 at %4 (0.0dB: off)")
                                  .arg(Text(FormatTenthsDb(tone.bassGain)), Text(BassCornerLabel(tone.bassFreq)),
                                       Text(FormatTenthsDb(tone.trebleGain)), Text(TrebleCornerLabel(tone.trebleFreq))));
  }
  painter.setFont(QFont(QStringLiteral("Sans"), 9));
  const ReportSignature& sign = input.signature;
  // The footer lines sit at fixed heights from the page bottom, 22 pixels apart, whatever y the
  // content reached. Empty fields become underscores to fill in by hand.
  Line(painter, kMargin, AlignmentReport::kPageHeight - kMargin / 2 - 66,
       QStringLiteral("Installer: %1    Room: %2")
           .arg(sign.installer.isEmpty() ? QStringLiteral("________________") : sign.installer,
                sign.room.isEmpty() ? QStringLiteral("________") : sign.room));
  Line(painter, kMargin, AlignmentReport::kPageHeight - kMargin / 2 - 44,
       QStringLiteral("Microphone: %1    Signature: ______________________")
           .arg(sign.microphone.isEmpty() ? QStringLiteral("________________") : sign.microphone));
  Line(painter, kMargin, AlignmentReport::kPageHeight - kMargin / 2 - 22,
       QStringLiteral("Notes: %1").arg(sign.notes.isEmpty() ? QStringLiteral("\u2013") : sign.notes));
  painter.setFont(QFont(QStringLiteral("Sans"), 8));
  // MZR_VERSION_TEXT must be a macro that expands to a string literal, because QStringLiteral
  // wraps it.
  Line(painter, kMargin, AlignmentReport::kPageHeight - kMargin / 2,
       QStringLiteral("mzr4700ctl %1. Predicted: the measured average with the equalizer as the unit applies it. "
                      "Measure again to confirm.")
           .arg(QStringLiteral(MZR_VERSION_TEXT)));
}

}  // namespace

ToleranceJudgement JudgeAgainstTolerance(const FitResult& fit, const std::function<double(double)>& deviation, bool removeMean) {
  // Both the limits and the range are rebuilt from the fit's own channel and range, so they match
  // what the page's plot and table use.
  const ToleranceBand band = BandFor(fit.channel, fit.fromHz, fit.toHz, fit.subwooferToleranceDb);
  std::vector<std::pair<double, double>> bands;  // centre, deviation
  for (const auto hz : kGeqBandHz) {
    const auto limits = band.At(hz);
    const double r = deviation(hz);
    const bool inLeftOut = std::any_of(fit.leftOut.begin(), fit.leftOut.end(), [hz](const FrequencySpan& s) { return hz >= s.fromHz && hz <= s.toHz; });
    // The fit range is widened by a factor of 1.0116 at each end. With toHz 16000, centres up to
    // about 16186 Hz still count. Centres inside a left-out span, without limits, or with a
    // non-finite deviation are skipped.
    if (hz < fit.fromHz / 1.0116 || hz > fit.toHz * 1.0116 || inLeftOut || !limits || !std::isfinite(r)) continue;
    bands.emplace_back(hz, r);
  }
  double mean = 0.0;
  // With removeMean set, the average deviation of the kept bands is subtracted first, so only the
  // shape is judged.
  if (removeMean && !bands.empty()) {
    for (const auto& [hz, r] : bands) mean += r;
    mean /= static_cast<double>(bands.size());
  }
  ToleranceJudgement judgement;
  double squares = 0.0;
  for (const auto& [hz, r] : bands) {
    const double d = r - mean;
    // Looked up again for each band. Every band that reached the list had limits.
    const auto limits = band.At(hz);
    ++judgement.judged;
    if (d < limits->lower || d > limits->upper) ++judgement.outside;
    squares += d * d;
  }
  // rmsDb is the root mean square of the judged deviations, and is left at its default when no
  // band was judged.
  if (judgement.judged > 0) judgement.rmsDb = std::sqrt(squares / judgement.judged);
  return judgement;
}

// One entry for each channel from 0 to kSubwooferChannel, in order. A fitted entry is taken when
// one matches (the first one, if several do); otherwise the entry holds only the channel number
// and no fit, so its page shows the settings as they are.
AlignmentReportInput AlignmentReport::ForUnit(const ParameterImage& image, const std::vector<ReportChannel>& fitted,
                                              const QDateTime& date) {
  AlignmentReportInput input;
  input.image = image;
  input.date = date;
  for (int channel = 0; channel <= kSubwooferChannel; ++channel) {
    const auto found = std::find_if(fitted.begin(), fitted.end(), [channel](const ReportChannel& c) { return c.channel == channel; });
    if (found != fitted.end()) {
      input.channels.push_back(*found);
    } else {
      ReportChannel settingsOnly;
      settingsOnly.channel = channel;
      input.channels.push_back(settingsOnly);
    }
  }
  return input;
}

QImage AlignmentReport::RenderPage(const AlignmentReportInput& input, const ReportChannel& channel) {
  QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
  // 150 dots per inch is 150/0.0254, about 5906 dots per metre.
  page.setDotsPerMeterX(5906);  // 150 dpi
  page.setDotsPerMeterY(5906);
  QPainter painter(&page);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  PaintPage(painter, input, channel);
  // The painter ends before the image is returned, so all the drawing is finished.
  painter.end();
  return page;
}

void AlignmentReport::PaintPage(QPainter& painter, const AlignmentReportInput& input, const ReportChannel& channel) {
  PaintChannelPage(painter, input, channel);
}

std::variant<QByteArray, QString> AlignmentReport::Render(const QString& path, const AlignmentReportInput& input) {
  // An empty channel list is an error, so neither a zero-height PNG nor an empty PDF is made.
  if (input.channels.empty()) return QStringLiteral("nothing to report");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Only a case-insensitive ".png" ending makes a PNG. Every other path gets a PDF.
  if (path.toLower().endsWith(QLatin1String(".png"))) {
    // All pages are stacked top to bottom in one image, kPageHeight pixels per channel.
    QImage all(kPageWidth, kPageHeight * static_cast<int>(input.channels.size()), QImage::Format_RGB32);
    all.setDotsPerMeterX(5906);
    all.setDotsPerMeterY(5906);
    QPainter painter(&all);
    for (std::size_t i = 0; i < input.channels.size(); ++i) {
      painter.drawImage(QPoint(0, kPageHeight * static_cast<int>(i)), RenderPage(input, input.channels[i]));
    }
    painter.end();
    if (!all.save(&buffer, "PNG")) return QStringLiteral("cannot make the PNG");
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // No margins and 150 dpi, so the page code's pixel coordinates map onto the A4 page from its
    // top-left corner.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(150);
    pdf.setTitle(QStringLiteral("Room alignment report"));
    pdf.setCreator(QStringLiteral("mzr4700ctl"));
    QPainter painter;
    if (!painter.begin(&pdf)) return QStringLiteral("cannot start the PDF");
    for (std::size_t i = 0; i < input.channels.size(); ++i) {
      // A new page starts before every channel except the first, since the writer begins with one
      // page already open.
      if (i > 0) pdf.newPage();
      PaintPage(painter, input, input.channels[i]);
    }
    painter.end();
  }
  buffer.close();
  return bytes;
}

// Renders the whole file first, so a rendering error leaves the file untouched. QSaveFile replaces
// the file only on commit. Returns nullopt on success, or the error text.
std::optional<QString> AlignmentReport::Write(const QString& path, const AlignmentReportInput& input) {
  auto rendered = Render(path, input);
  if (const auto* error = std::get_if<QString>(&rendered)) return *error;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(std::get<QByteArray>(rendered)) < 0) return file.errorString();
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

}  // namespace mzr
