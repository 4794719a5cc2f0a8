// The curve painter draws into real images; each case looks at the pixels where a mark must
// be and where it must not.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "plot/CurvePlot.h"

namespace mzr {
namespace {

constexpr QRgb kPaper = qRgb(255, 255, 255);
constexpr QRgb kInk = qRgb(200, 0, 0);
const double kNone = std::numeric_limits<double>::quiet_NaN();

class CurvePlotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "plot_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) s_app = new QGuiApplication(argc, argv);
  }
  // The application goes with the suite: its font database then lets go of fontconfig's
  // caches, which the leak checker would otherwise report at exit.
  static void TearDownTestSuite() {
    delete s_app;
    s_app = nullptr;
  }
  static QGuiApplication* s_app;

  CurvePlotTest() : image(400, 300, QImage::Format_RGB32) { image.fill(kPaper); }

  // The frame: 60..359 across (300 wide), 20..259 down (240 high); 20 Hz-20 kHz, +10 to -20 dB.
  static constexpr QRect kFrame{60, 20, 300, 240};
  static constexpr PlotScale kScale{20.0, 20000.0, 10.0, -20.0};

  // A curve with value(hz) at every point of the response grid.
  template <typename F>
  static std::vector<double> On(F value) {
    std::vector<double> out;
    for (const double hz : CurvePlot::GridFrequencies()) out.push_back(value(hz));
    return out;
  }
  // Whether any pixel of column x between rows top and bottom is of the colour.
  bool ColumnHas(int x, int top, int bottom, QRgb colour) const {
    for (int y = top; y <= bottom; ++y) {
      if (image.pixel(x, y) == colour) return true;
    }
    return false;
  }

  QImage image;
};
QGuiApplication* CurvePlotTest::s_app = nullptr;

TEST_F(CurvePlotTest, AxesPutTheScaleEndsOnTheFrameEdges) {
  QPainter painter(&image);
  const CurvePlot plot(painter, kFrame, kScale);
  struct Case {
    double hz;
    double x;
  };
  for (const Case& c : {Case{20.0, 60.0}, Case{20000.0, 360.0}, Case{200.0, 160.0}, Case{2000.0, 260.0},
                        Case{std::sqrt(20.0 * 20000.0), 210.0}}) {
    EXPECT_NEAR(plot.X(c.hz), c.x, 1e-9) << c.hz << " Hz";
  }
  struct Row {
    double db;
    double y;
  };
  for (const Row& r : {Row{10.0, 20.0}, Row{-20.0, 260.0}, Row{0.0, 100.0}, Row{-5.0, 140.0}, Row{12.5, 0.0}}) {
    EXPECT_NEAR(plot.Y(r.db), r.y, 1e-9) << r.db << " dB";
  }
  EXPECT_EQ(CurvePlot::GridFrequencies().size(), 315u);
  EXPECT_EQ(FrequencyLabel(20.0), QStringLiteral("20"));
  EXPECT_EQ(FrequencyLabel(500.0), QStringLiteral("500"));
  EXPECT_EQ(FrequencyLabel(1000.0), QStringLiteral("1k"));
  EXPECT_EQ(FrequencyLabel(2500.0), QStringLiteral("2.5k"));
}

// A missing value breaks the line; the line stays inside the frame however far it runs.
TEST_F(CurvePlotTest, CurveBreaksAtMissingValuesAndStaysInTheFrame) {
  QPainter painter(&image);
  CurvePlot plot(painter, kFrame, kScale);
  plot.Curve(On([](double hz) { return hz > 300.0 && hz < 3000.0 ? kNone : 0.0; }), QPen(QColor(kInk), 3));
  // Far above the top: nothing of it may show above the frame.
  plot.Curve(On([](double) { return 40.0; }), QPen(QColor(kInk), 3));
  painter.end();
  const int zero = 100;
  for (const double hz : {25.0, 100.0, 250.0, 4000.0, 15000.0}) {
    const int x = static_cast<int>(std::lround(CurvePlot(painter, kFrame, kScale).X(hz)));
    EXPECT_TRUE(ColumnHas(x, zero - 2, zero + 2, kInk)) << hz << " Hz";
  }
  for (const double hz : {400.0, 1000.0, 2500.0}) {
    const int x = static_cast<int>(std::lround(CurvePlot(painter, kFrame, kScale).X(hz)));
    EXPECT_FALSE(ColumnHas(x, kFrame.top(), kFrame.bottom(), kInk)) << hz << " Hz is missing, yet drawn";
  }
  for (int x = 0; x < image.width(); ++x) {
    ASSERT_FALSE(ColumnHas(x, 0, kFrame.top() - 1, kInk)) << "column " << x << " above the frame";
    ASSERT_FALSE(ColumnHas(x, kFrame.bottom() + 1, image.height() - 1, kInk)) << "column " << x << " under the frame";
  }
  EXPECT_FALSE(ColumnHas(kFrame.left() - 1, 0, image.height() - 1, kInk));
  EXPECT_FALSE(ColumnHas(kFrame.right() + 1, 0, image.height() - 1, kInk));
}

// The band between two curves is filled, nowhere else, and not where its limits are missing.
TEST_F(CurvePlotTest, AreaFillsBetweenItsEdgesWhereBothAreGiven) {
  QPainter painter(&image);
  CurvePlot plot(painter, kFrame, kScale);
  const auto given = [](double hz) { return hz >= 100.0 && hz <= 10000.0; };
  plot.Area(On([&](double hz) { return given(hz) ? 5.0 : kNone; }), On([&](double hz) { return given(hz) ? -5.0 : kNone; }),
            QColor(kInk));
  painter.end();
  const CurvePlot at(painter, kFrame, kScale);
  struct Probe {
    double hz;
    double db;
    bool filled;
  };
  const std::vector<Probe> probes = {
      {1000.0, 0.0, true},  {200.0, 4.0, true},   {5000.0, -4.0, true}, {1000.0, 7.0, false},
      {1000.0, -7.0, false}, {50.0, 0.0, false}, {15000.0, 0.0, false},
  };
  for (const Probe& p : probes) {
    const QPoint pixel(static_cast<int>(std::lround(at.X(p.hz))), static_cast<int>(std::lround(at.Y(p.db))));
    EXPECT_EQ(image.pixel(pixel) == kInk, p.filled) << p.hz << " Hz, " << p.db << " dB";
  }
}

// A marked span covers the frame's height between its frequencies and is cut at the frame.
TEST_F(CurvePlotTest, MarkedSpanCoversItsFrequenciesInsideTheFrame) {
  QPainter painter(&image);
  CurvePlot plot(painter, kFrame, kScale);
  plot.MarkSpan(200.0, 2000.0, QColor(kInk));
  plot.MarkSpan(5.0, 20.0 * 1.1, QColor(kInk));  // starts far left of the scale
  painter.end();
  for (const int x : {161, 210, 259, 61}) {
    EXPECT_EQ(image.pixel(x, kFrame.top()), kInk) << x;
    EXPECT_EQ(image.pixel(x, kFrame.bottom()), kInk) << x;
    EXPECT_EQ(image.pixel(x, kFrame.top() - 1), kPaper) << x;
    EXPECT_EQ(image.pixel(x, kFrame.bottom() + 1), kPaper) << x;
  }
  for (const int x : {158, 262, 100, 59, 20}) EXPECT_EQ(image.pixel(x, 150), kPaper) << x;
}

// Rules at every step of the dB scale, labelled left of the frame; frequency rules only
// inside the scale, labelled under it.
TEST_F(CurvePlotTest, RulesAndLabelsSitOnTheirValues) {
  QPainter painter(&image);
  CurvePlot plot(painter, kFrame, kScale);
  RuleStyle style;
  style.line = style.zeroLine = QPen(QColor(kInk), 1);
  style.label = QPen(Qt::black);
  style.labelWidth = 44;
  style.labelHeight = 16;
  style.labelGap = 6;
  plot.DbRules(10.0, style);
  style.labelWidth = 40;
  style.labelGap = 3;
  const std::array<double, 4> hz = {10.0, 200.0, 2000.0, 30000.0};
  plot.FrequencyRules(hz, style);
  painter.end();
  for (const int row : {20, 100, 180, 260}) {  // +10, 0, -10, -20 dB
    EXPECT_EQ(image.pixel(200, row), kInk) << "rule on row " << row;
    bool labelled = false;
    for (int x = kFrame.left() - 50; x < kFrame.left() - 6; ++x) labelled = labelled || ColumnHas(x, row - 6, row + 6, qRgb(0, 0, 0));
    EXPECT_TRUE(labelled) << "label of row " << row;
  }
  for (const int row : {60, 140, 220}) EXPECT_NE(image.pixel(200, row), kInk) << "no rule on row " << row;
  EXPECT_EQ(image.pixel(160, 150), kInk);  // 200 Hz
  EXPECT_EQ(image.pixel(260, 150), kInk);  // 2 kHz
  for (int x = 0; x < kFrame.left() - 50; ++x) EXPECT_FALSE(ColumnHas(x, 0, image.height() - 1, kInk)) << x;
  bool under = false;
  for (int x = 140; x < 180; ++x) under = under || ColumnHas(x, kFrame.bottom() + 3, kFrame.bottom() + 19, qRgb(0, 0, 0));
  EXPECT_TRUE(under) << "200 Hz label";
}

}  // namespace
}  // namespace mzr
