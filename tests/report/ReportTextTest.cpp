// What a report page says, read from the painting itself: a paint device whose engine keeps
// every text item drawn on it, so a line that is computed but never painted (or painted with
// the wrong values) fails here, whatever the fonts.

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QTextItem>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "align/AlignmentTarget.h"
#include "align/EqualizerFit.h"
#include "align/MeasurementAverage.h"
#include "align/SyntheticRoom.h"
#include "report/AlignmentReport.h"

using namespace mzr;

namespace {

// A page-sized paint device that records the text painted on it and nothing else.
class TextRecorder final : public QPaintDevice {
 public:
  TextRecorder() : m_engine(std::make_unique<Engine>(m_texts)) {}
  ~TextRecorder() override = default;

  QPaintEngine* paintEngine() const override { return m_engine.get(); }
  // Every text item in painting order, with all white space taken out: a line wrapped in
  // another place, or split into runs of different fonts, still reads the same.
  QString Squeezed() const { return Squeeze(m_texts.join(QString())); }
  static QString Squeeze(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return AlignmentReport::kPageWidth;
      case PdmHeight: return AlignmentReport::kPageHeight;
      case PdmWidthMM: return 210;
      case PdmHeightMM: return 297;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 150;
      case PdmDepth: return 32;
      case PdmNumColors: return 1 << 24;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    explicit Engine(QStringList& texts) : QPaintEngine(QPaintEngine::AllFeatures), m_texts(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { m_texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }

   private:
    QStringList& m_texts;
  };

  QStringList m_texts;
  std::unique_ptr<Engine> m_engine;
};

class ReportText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "report_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) s_app = new QGuiApplication(argc, argv);
  }
  // The application goes with the suite, so fontconfig's caches go before the leak checker looks.
  static void TearDownTestSuite() {
    delete s_app;
    s_app = nullptr;
  }
  static QGuiApplication* s_app;

  // A seeded hall's left channel, fitted under the installer's rules.
  static const FitResult& Fitted() {
    static const FitResult fit = [] {
      static const ResponseGrid grid;
      std::vector<GridCurve> curves;
      for (const Measurement& m : SyntheticRoomMeasurements({2, 4, false})) curves.push_back(InterpolateOnGrid(m, grid));
      FitRequest request;
      request.channel = 0;
      request.average = PowerAverage(curves);
      request.target = BuiltInTarget(TargetKind::xCurve, grid).db;
      auto fitted = FitEqualizer(request);
      if (!std::holds_alternative<FitResult>(fitted)) std::abort();
      return std::get<FitResult>(fitted);
    }();
    return fit;
  }

  static QString PageText(const std::optional<LiveMeasurementInfo>& live) {
    ReportChannel channel;
    channel.channel = 0;
    channel.fit = Fitted();
    channel.targetName = QStringLiteral("x-curve (500 seats)");
    channel.measurements = {QStringLiteral("seat 1"), QStringLiteral("seat 2")};
    channel.live = live;
    const AlignmentReportInput input = AlignmentReport::ForUnit(Fitted().image, {channel}, QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    TextRecorder page;
    QPainter painter(&page);
    AlignmentReport::PaintPage(painter, input, input.channels.front());
    painter.end();
    return page.Squeezed();
  }
};

QGuiApplication* ReportText::s_app = nullptr;

TEST_F(ReportText, AChannelMeasuredLiveNamesTheMicrophoneCalibrationAveragingAndSignalToNoise) {
  struct Case {
    const char* what;
    std::optional<LiveMeasurementInfo> live;
    QStringList present;
    QStringList absent;
  };
  const QString measuredLive = QStringLiteral("Measured in the program with the unit's pink noise");
  const QList<Case> cases = {
      {"measured live, verified",
       LiveMeasurementInfo{QStringLiteral("USB measurement microphone"), QStringLiteral("7001234.txt"), 10.0, 23.44,
                           QStringLiteral("Measured again at seat 1: PASS, 21 of 21 bands inside")},
       {measuredLive, QStringLiteral("microphone USB measurement microphone; calibration 7001234.txt; 10.0 s averaged per seat; "
                                     "signal-to-noise at least 23.4 dB in the fit range"),
        QStringLiteral("Measured again at seat 1: PASS, 21 of 21 bands inside")},
       {}},
      {"measured live, no calibration, not verified",
       LiveMeasurementInfo{QString(), QString(), 4.5, 11.96, QString()},
       {QStringLiteral("microphone \u2013; calibration none; 4.5 s averaged per seat; signal-to-noise at least 12.0 dB")},
       {QStringLiteral("Measured again")}},
      {"files from another program", std::nullopt, {QStringLiteral("2 measurement position(s): seat 1")}, {measuredLive}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = PageText(c.live);
    // Every page carries the fit's own lines whichever way the seats were measured.
    EXPECT_TRUE(text.contains(TextRecorder::Squeeze(QStringLiteral("Verdict (predicted)")))) << text.toStdString();
    for (const QString& line : c.present) EXPECT_TRUE(text.contains(TextRecorder::Squeeze(line))) << line.toStdString();
    for (const QString& line : c.absent) EXPECT_FALSE(text.contains(TextRecorder::Squeeze(line))) << line.toStdString();
  }
}

}  // namespace
