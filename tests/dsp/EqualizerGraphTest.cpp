/*
 * Checks the equalizer graph pixel by pixel: the painter's grey-on-black background, where a
 * channel's designed response lands as a lime polyline, the widget that shows it, and two
 * shortcuts that must match a full drawing exactly. One shortcut is the fast evaluation. The other
 * is the strip repaint in GraphFrame backed by CurveStamps. Each curve comes from DesignChannel
 * filling a SectionStore, then EvaluateResponse turning the first n sections into columns and rows
 * around the channel's zero line. The suite shares one QApplication, which the painter and widget
 * need, and every colour comparison goes through Pixel so alpha never matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <random>
#include <vector>

#include "dsp/FilterDesign.h"
#include "plot/CurveStamps.h"
#include "plot/EqualizerGraphPainter.h"
#include "plot/GraphFrame.h"
#include "ui/equalizer/ResponseGraphWidget.h"

namespace mzr {
namespace {

// The background's frame and rules are kGrey, its empty area is kBlack, and only the curve is
// kLime, so a pixel's colour tells which of the three drew it.
constexpr QRgb kGrey = qRgb(128, 128, 128);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kLime = qRgb(0, 255, 0);

class EqualizerGraph : public testing::Test {
 protected:
  // QApplication keeps argc and argv by reference, so both are statics that outlive it; an
  // application already made by another suite is reused rather than created twice.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "graph_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) s_app = new QApplication(argc, argv);
  }
  static QApplication* s_app;
  // A fresh painter for each test; its grid() and background() are the ones the rendering under
  // test uses.
  EqualizerGraphPainter m_painter;
};
QApplication* EqualizerGraph::s_app = nullptr;

// Forcing the alpha byte to 0xFF lets a pixel from an image that stores another alpha still equal
// the opaque qRgb constants.
QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

TEST_F(EqualizerGraph, BackgroundIsFramedAndRuledInGrey) {
  const QImage bg = EqualizerGraphPainter::MakeBackground();
  // The background is 635 wide, one column more than the 634-wide graph, which is why the tests
  // compare against copy(0, 0, 634, 195).
  ASSERT_EQ(bg.size(), QSize(635, 195));
  const std::vector<int> dotted = {25, 49, 73, 121, 145, 169};
  for (int y = 0; y < bg.height(); ++y) {
    for (int x = 0; x < bg.width(); ++x) {
      // Frame rows 1 and 193 bound the box; the zero line at row 97 is midway, (1 + 193) / 2.
      const bool frameRow = (y == 1 || y == 193) && x >= 1 && x <= 633;
      const bool frameColumn = (x == 1 || x == 2 || x == 632 || x == 633) && y >= 1 && y <= 193;
      const bool inside = x >= 3 && x <= 631;
      const bool zeroLine = y == 97 && inside;
      // Dotted rules are every 24 rows from the zero line (25, 49, 73 above, 121, 145, 169 below),
      // lit on even columns only and never on the frame.
      const bool dot = std::find(dotted.begin(), dotted.end(), y) != dotted.end() && inside &&
                       x % 2 == 0;
      const QRgb expected = frameRow || frameColumn || zeroLine || dot ? kGrey : kBlack;
      ASSERT_EQ(Pixel(bg, x, y), expected) << "pixel " << x << ", " << y;
    }
  }
}

TEST_F(EqualizerGraph, FlatCurvesLieOnRow97AndOnRow47OnTheSubwooferTab) {
  const ParameterImage image;
  for (int ch : {0, 3, 5}) {
    // The subwoofer tab (channel 5) draws its zero line at row 47 instead of 97, leaving more room
    // below it for cuts and the low-pass.
    const int zeroRow = ch == 5 ? 47 : 97;
    const QImage graph = m_painter.RenderEqualizerGraph(image, ch);
    ASSERT_EQ(graph.size(), QSize(634, 195));
    // A flat response must light every column from 6 onwards on the zero row itself.
    for (int x = 6; x < 634; ++x) ASSERT_EQ(Pixel(graph, x, zeroRow), kLime) << "column " << x;
    for (int y = 0; y < graph.height(); ++y) {
      for (int x = 0; x < graph.width(); ++x) {
        if (Pixel(graph, x, y) != kLime) continue;
        // The stroke may spread one row either side and start at column 5, half a pixel before the
        // first point, but lime anywhere else is a stray.
        ASSERT_TRUE(x >= 5 && std::abs(y - zeroRow) <= 1) << "stray lime at " << x << ", " << y;
      }
    }
    // The picture's own zero line stays visible under the subwoofer's higher curve.
    if (ch == 5) {
      // Row 97 is still the picture's grey rule at column 300 because the flat subwoofer curve
      // sits fifty rows higher.
      EXPECT_EQ(Pixel(graph, 300, 97), kGrey);
    }
  }
}

// Every plotted point is lime, and every lime pixel belongs to a segment of the polyline.
void ExpectCurveWhereEvaluated(const QImage& graph, const ResponseCurve& curve) {
  // Points with rows above or below the box are skipped, so a curve that runs off the picture is
  // still checked where it is visible.
  int onScreen = 0;
  for (const CurvePoint& p : curve) {
    if (p.column < graph.width() && p.row >= 0 && p.row < graph.height()) {
      ++onScreen;
      ASSERT_EQ(Pixel(graph, p.column, p.row), kLime) << "point at " << p.hz << " Hz";
    }
  }
  // More than 100 visible points keeps the check from passing on an almost empty curve.
  EXPECT_GT(onScreen, 100);
  for (int y = 0; y < graph.height(); ++y) {
    for (int x = 0; x < graph.width(); ++x) {
      if (Pixel(graph, x, y) != kLime) continue;
      bool near = false;
      // A lime pixel passes if it lies in the bounding box of some consecutive pair of points
      // widened by one pixel; the column bounds assume the columns increase along the curve.
      for (std::size_t k = 0; k + 1 < curve.size() && !near; ++k) {
        const CurvePoint& a = curve[k];
        const CurvePoint& b = curve[k + 1];
        near = x >= a.column - 1 && x <= b.column + 1 && y >= std::min(a.row, b.row) - 1 &&
               y <= std::max(a.row, b.row) + 1;
      }
      ASSERT_TRUE(near) << "lime pixel off the curve at " << x << ", " << y;
    }
  }
}

TEST_F(EqualizerGraph, CurveIsPaintedWhereTheEvaluationPutsIt) {
  ParameterImage image;
  image.setGeqGain(1, 14, 60);   // +6 dB at 1 kHz
  // Band 3 is cut by 4.5 dB so the curve also has a dip to check.
  image.setGeqGain(1, 3, -45);
  image.setToneControl(1, {-30, 3, 40, 7});
  image.setSubPeq(0, {40, 30, 2});
  image.setSubPeq(1, {100, -60, 6});
  image.setSubLpfSlope(4);
  image.setSubLpfFreq(8);
  for (int ch : {1, 5}) {
    SCOPED_TRACE(ch);
    SectionStore store;
    const int n = DesignChannel(store, image, ch);
    // The rows come from the same zero line the painter uses for this channel, so the evaluated
    // points and the drawn pixels share one frame.
    const ResponseCurve curve = EvaluateResponse(m_painter.grid(), store.First(n), ZeroLineRow(ch));
    const QImage graph = m_painter.RenderEqualizerGraph(image, ch);
    ExpectCurveWhereEvaluated(graph, curve);
    if (ch == 1) {
      // The +6 dB band rises 57.6 rows above the zero line near 1 kHz.
      const auto top = std::min_element(curve.begin(), curve.end(),
                                        [](const auto& a, const auto& b) { return a.row < b.row; });
      EXPECT_NEAR(top->hz, 1000.0, 60.0);
      // 57.6 rows for 6 dB is 9.6 rows per dB, so the 24-row spacing of the dotted rules is 2.5
      // dB.
      EXPECT_NEAR(top->row, 97 - 57.6, 2.0);
    } else {
      // The steep part of the low-pass runs off the bottom of the box.
      EXPECT_GT(curve.back().row, 195);
    }
  }
}

TEST_F(EqualizerGraph, FastEvaluationPaintsTheSamePixelsAsThePlainOne) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> gain(-60, 60);
  std::uniform_int_distribution<int> corner(0, 9);
  for (int trial = 0; trial < 40; ++trial) {
    ParameterImage image;
    // trial % 6 walks channels 0 to 5, so every sixth trial sets the subwoofer's first section and
    // low-pass instead of bands and shelves.
    const int ch = trial % 6;
    if (ch < 5) {
      for (int band = 0; band < kGeqBands; ++band) {
        image.setGeqGain(ch, band, static_cast<std::int8_t>(gain(rng)));
      }
      image.setToneControl(ch, {static_cast<std::int8_t>(gain(rng)),
                                static_cast<std::uint8_t>(corner(rng)),
                                static_cast<std::int8_t>(gain(rng)),
                                static_cast<std::uint8_t>(corner(rng))});
    } else {
      // Subwoofer frequencies run 20 to 65 in steps of 5, and gains are halved to the range -30 to
      // 30.
      image.setSubPeq(0, {static_cast<std::uint16_t>(20 + 5 * corner(rng)),
                          static_cast<std::int8_t>(gain(rng) / 2), 4});
      image.setSubLpfSlope(static_cast<std::uint8_t>(trial % 5));
      image.setSubLpfFreq(static_cast<std::uint8_t>(corner(rng)));
    }
    SectionStore store;
    const int n = DesignChannel(store, image, ch);
    // Both pictures start from the same background copy, so any difference in the assertion below
    // comes from the two evaluation paths alone.
    QImage fast = m_painter.background().copy(0, 0, 634, 195);
    QImage plain = fast;
    {
      QPainter painter(&fast);
      m_painter.EvaluateCurve(painter, store, n, ZeroLineRow(ch));
    }
    {
      QPainter painter(&plain);
      EqualizerGraphPainter::DrawCurve(painter,
                                       EvaluateResponsePlain(store.First(n), ZeroLineRow(ch)));
    }
    // QImage equality compares every pixel, so one differing row anywhere fails the trial.
    ASSERT_EQ(fast, plain) << "trial " << trial;
  }
}

TEST_F(EqualizerGraph, WidgetShowsTheChannelItWasGiven) {
  ParameterImage image;
  image.setGeqGain(2, 20, -60);
  image.setToneControl(2, {0, 5, 0, 5});
  const ParameterImage before = image;

  ResponseGraphWidget widget;
  // The widget's size is the graph's 634 by 195, so its grab can be compared directly with a
  // rendered picture.
  EXPECT_EQ(widget.size(), QSize(634, 195));
  widget.ShowChannel(image, 2);
  ASSERT_TRUE(widget.curve().has_value());
  EXPECT_EQ(widget.channel(), 2);
  // The grab is converted to RGB32 because QImage equality also compares formats.
  const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, m_painter.RenderEqualizerGraph(image, 2));
  ExpectCurveWhereEvaluated(shown, *widget.curve());
  // Showing a channel must not write to the image it is given, even with zero shelf gains.
  EXPECT_EQ(image, before) << "a zero shelf gain stays 0 in the image";

  widget.ShowChannel(image, 6);  // the monitor tab: background only
  EXPECT_FALSE(widget.curve().has_value());
  // With no curve the widget shows exactly the background, cut to the graph's width.
  EXPECT_EQ(widget.grab().toImage().convertToFormat(QImage::Format_RGB32),
            m_painter.background().copy(0, 0, 634, 195));
}

// The kept picture repaints only the columns where the curve moved; after any run of edits
// it must be the very picture a full drawing gives. Random single-section edits on both
// kinds of channel, small steps and big jumps, a steep low-pass running off the box, and
// switches between tabs with different zero lines.
TEST_F(EqualizerGraph, StripRepaintsGiveTheSamePictureAsAFullDrawing) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> gain(-60, 60);
  std::uniform_int_distribution<int> step(-3, 3);
  std::uniform_int_distribution<int> band(0, kGeqBands - 1);
  std::uniform_int_distribution<int> corner(0, 9);
  std::uniform_int_distribution<int> coin(0, 3);
  ParameterImage image;
  GraphFrame frame;
  SectionStore store;
  int channel = 0;
  int strips = 0;
  for (int edit = 0; edit < 600; ++edit) {
    // edit / 150 goes 0, 1, 2, 3, giving channels 0, 5, 2, 5, so every switch changes between the
    // two zero lines.
    if (edit % 150 == 0) channel = (edit / 150) % 2 == 0 ? edit / 150 : 5;  // 0, 5, 2, 5
    if (channel < 5) {
      const int b = band(rng);
      // One edit in four jumps to a random gain; the rest nudge the present gain by up to 3
      // tenths, clamped to ±60.
      const int g = coin(rng) == 0 ? gain(rng) : std::clamp(image.geqGain(channel, b) + step(rng), -60, 60);
      image.setGeqGain(channel, b, static_cast<std::int8_t>(g));
      if (coin(rng) == 0) {
        image.setToneControl(channel, {static_cast<std::int8_t>(gain(rng)), static_cast<std::uint8_t>(corner(rng)),
                                       static_cast<std::int8_t>(gain(rng)), static_cast<std::uint8_t>(corner(rng))});
      }
    } else {
      const int k = coin(rng) % 2;
      SubPeq peq = image.subPeq(k);
      peq.freq = static_cast<std::uint16_t>(20 + 10 * corner(rng));
      peq.gain = static_cast<std::int8_t>(std::clamp(peq.gain + 10 * step(rng), -120, 30));
      // 4 × corner % 39 gives Q indexes 0, 4, ... 36.
      peq.qIndex = static_cast<std::uint8_t>(4 * corner(rng) % 39);
      image.setSubPeq(k, peq);
      if (coin(rng) == 0) image.setSubLpfSlope(static_cast<std::uint8_t>(corner(rng) % 5));
      image.setSubLpfFreq(static_cast<std::uint8_t>(corner(rng)));
    }
    const int n = DesignChannel(store, image, channel);
    // Show returns the rectangle it repainted, which is empty when nothing moved.
    const QRect changed = frame.Show(EvaluateResponse(m_painter.grid(), store.First(n), ZeroLineRow(channel)));
    // Only a non-empty rectangle narrower than the whole graph counts as a strip repaint.
    if (!changed.isEmpty() && changed.width() < kGraphWidth) ++strips;
    ASSERT_EQ(frame.image(), m_painter.RenderEqualizerGraph(image, channel)) << "edit " << edit << " on channel " << channel;
  }
  EXPECT_GT(strips, 300) << "most edits repaint a strip, not the whole picture";
  // Clearing the curve repaints the whole picture back to the background; clearing it again
  // changes nothing, so the rectangle is empty.
  EXPECT_EQ(frame.Show(std::nullopt), QRect(0, 0, kGraphWidth, kGraphHeight));
  EXPECT_EQ(frame.image(), m_painter.background().copy(0, 0, kGraphWidth, kGraphHeight));
  EXPECT_TRUE(frame.Show(std::nullopt).isEmpty());
}

// A stamp must be the very pixels Qt's stroke sets in its two columns, wherever the piece
// lies and whatever the rest of the curve does. Random curves far rougher than a response
// (small and steep steps, spikes, runs off the top and the bottom of the box) are drawn
// whole by Qt; then random strips are put back and painted from stamps, and the picture
// must not change.
TEST_F(EqualizerGraph, StampedStripsAreThePixelsOfQtsStroke) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> small(-3, 3);
  // Steep steps go up to 5 rows beyond what a stamp covers in either direction, so some strips
  // must be declined and left to Qt.
  std::uniform_int_distribution<int> steep(-CurveStamps::kMaxStep - 5, CurveStamps::kMaxStep + 5);
  std::uniform_int_distribution<int> column(0, kGraphWidth - 1);
  std::uniform_int_distribution<int> width(1, 80);
  CurveStamps stamps;
  int stamped = 0;
  int declined = 0;
  for (int c = 0; c < 120; ++c) {
    ResponseCurve curve{};
    // Starting rows from -60 to 250 often begin outside the 195-row box.
    int row = std::uniform_int_distribution<int>(-60, 250)(rng);
    for (int n = 0; n < kGridPoints; ++n) {
      const int k = kind(rng);
      // Six in ten steps are small, three in ten steep, and one in ten a ±30 spike alternating
      // with n.
      row += k < 6 ? small(rng) : k < 9 ? steep(rng) : (n % 2 == 0 ? 30 : -30);
      row = std::clamp(row, -400, 600);
      // Points are two columns apart from column 6, the same spacing as a response's grid.
      curve[static_cast<std::size_t>(n)].column = 6 + 2 * n;
      curve[static_cast<std::size_t>(n)].row = row;
    }
    QImage whole(kGraphWidth, kGraphHeight, QImage::Format_RGB32);
    // The whole picture is first painted with the background in every column, then stroked once by
    // Qt.
    EqualizerGraphPainter::PaintBackgroundColumns(whole, 0, kGraphWidth - 1);
    {
      QPainter painter(&whole);
      EqualizerGraphPainter::DrawCurve(painter, curve);
    }
    for (int s = 0; s < 20; ++s) {
      const int first = column(rng);
      const int last = std::min(kGraphWidth - 1, first + width(rng));
      // Each strip starts from a copy of the whole drawing with that strip's columns put back to
      // background, erasing the curve there.
      QImage strip = whole.copy();
      EqualizerGraphPainter::PaintBackgroundColumns(strip, first, last);
      // Paint returning false means the stamps decline the strip, counted so the test can show
      // both outcomes happened.
      if (!stamps.Paint(strip, curve, first, last)) {
        ++declined;
        continue;
      }
      ++stamped;
      ASSERT_EQ(strip, whole) << "curve " << c << ", columns " << first << " to " << last;
    }
  }
  // The test means something only if most strips were stamped, and some were left to Qt.
  EXPECT_GT(stamped, 1000);
  EXPECT_GT(declined, 0);
}

}  // namespace
}  // namespace mzr
