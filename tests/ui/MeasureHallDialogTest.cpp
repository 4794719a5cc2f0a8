// Measure Hall as an installer uses it: the real window offscreen, connected to the in-process
// unit on loopback, the microphone a named pipe that the simulator's room sound feeds (the
// room hears the unit's image as the unit holds it: its generator and its equalizer). Two
// seats are captured with the unit's pink noise, fitted and applied as one undo step, then
// measured again; the unit's own test signal is back whenever a capture ends.

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "RoomSound.h"
#include "measure/AnalyserBands.h"
#include "measure/FileCapture.h"
#include "model/ParameterImage.h"
#include "support/WindowFixture.h"
#include "ui/Skin.h"
#include "ui/dialogs/AlignmentDialog.h"
#include "ui/dialogs/MeasureHallDialog.h"
#include "ui/equalizer/EqualizerPage.h"
#include "ui/window/MainWindow.h"
#include "link/EditOperation.h"
#include "workspace/EditHistory.h"
#include "workspace/EditIntents.h"
#include "workspace/Workspace.h"

using namespace mzr;
using mzr::test::LoopbackUnit;
using mzr::test::WindowFixture;

namespace {

constexpr std::uint32_t kRoomSeed = 3;
constexpr int kChunk = 4096;

// A microphone in the simulator's room: a named pipe written as fast as the reader takes it
// (the pipe holds a third of a second), each block rendered from the unit's image as it is
// when the block is made.
class RoomPipe final {
 public:
  RoomPipe(LoopbackUnit& unit, const QString& path) : m_unit(unit), m_path(path) {
    ::unlink(QFile::encodeName(path).constData());  // an earlier test's
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) qFatal("mkfifo failed: %s", std::strerror(errno));
    // Read-write, so the open never waits for a reader and the pipe never reads as ended.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) qFatal("cannot open the pipe: %s", std::strerror(errno));
    SetSeat(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Feed(); });
    m_timer.start(2);
  }
  ~RoomPipe() { ::close(m_fd); }
  RoomPipe(const RoomPipe&) = delete;
  RoomPipe& operator=(const RoomPipe&) = delete;

  void SetSeat(int seat) {
    m_room = std::make_unique<sim::RoomSound>(kRoomSeed, seat);
    m_pending.clear();
  }
  const QString& path() const { return m_path; }

 private:
  void Feed() {
    for (int i = 0; i < 16; ++i) {
      if (m_pending.empty()) {
        m_unit.Pump();
        m_pending.resize(kChunk);
        m_room->Render(m_unit.image(), m_pending);
      }
      const ssize_t n = ::write(m_fd, m_pending.data(), m_pending.size() * sizeof(float));
      if (n < 0) return;  // the pipe is full
      // A pipe takes a write of up to its buffer whole or not at all; keep what is left.
      m_pending.erase(m_pending.begin(), m_pending.begin() + n / static_cast<ssize_t>(sizeof(float)));
    }
  }

  LoopbackUnit& m_unit;
  QString m_path;
  int m_fd = -1;
  std::unique_ptr<sim::RoomSound> m_room;
  std::vector<float> m_pending;
  QTimer m_timer;
};

// The test signal's writes the unit heard, as (mask, type).
QList<QPair<int, int>> GeneratorWrites(const QList<LoopbackUnit::Frame>& frames) {
  QList<QPair<int, int>> writes;
  const WriteSpan span = WriteSpanFor(EditedField::testSignal, 0);
  for (const auto& f : LoopbackUnit::Writes(frames)) {
    if (f.address == span.address && f.data.size() == 2) writes.append({quint8(f.data[0]), quint8(f.data[1])});
  }
  return writes;
}

}  // namespace

class MeasureHallDialogTest final : public QObject {
  Q_OBJECT

  WindowFixture m_f{400};
  std::unique_ptr<RoomPipe> m_room;

  MainWindow& w() { return m_f.window(); }
  EditHistory& history() { return w().workspace().history(); }

  // The window connected to the unit whose generator plays type on mask, Measure Hall open
  // on tab 0 listening to the room.
  MeasureHallDialog& Open(std::uint8_t mask, std::uint8_t type, const WindowFixture::Settings& settings = {}) {
    ParameterImage unitImage;
    unitImage.ApplyNewProjectDefaults();
    unitImage.setTestSignalMask(mask);
    unitImage.setTestSignalType(type);
    LoopbackUnit& unit = m_f.StartUnit();
    unit.SetImage(unitImage);
    m_f.MakeWindow(settings);
    m_f.SearchAndConnect();
    w().OnEnglishChosen();
    m_room = std::make_unique<RoomPipe>(unit, m_f.Path(QStringLiteral("microphone")));
    MeasureHallDialog* dialog = w().measureHallDialog();
    const QString path = m_room->path();
    dialog->setCaptureFactory([path](const QString&) -> AudioCapture* { return new FileCapture(path); }, QStringLiteral("room"));
    w().equalizerPage()->setCurrentIndex(0);
    m_f.Item("MeasureHallItem")->trigger();
    if (!dialog->isVisible() || dialog->channel() != 0) qFatal("Measure Hall did not open on tab 0");
    dialog->secondsBox()->setValue(2);
    m_f.unit().ClearFrames();
    return *dialog;
  }

  // Clicks button and waits for the capture it starts to end.
  static bool Capture(MeasureHallDialog& dialog, QPushButton* button) {
    if (!button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([&] { return !dialog.measuring(); }, 60000);
  }

 private slots:
  void initTestCase() { Skin::Apply(*qApp); }
  void cleanup() {
    m_room.reset();  // it reads the unit
    m_f.Reset();
  }

  void twoSeatsFittedAppliedAndMeasuredAgain() {
    MeasureHallDialog& dialog = Open(0, 0);
    LoopbackUnit& unit = m_f.unit();

    // Seat 1: the noise floor with the generator off first, then pink noise on output 1.
    QVERIFY(Capture(dialog, dialog.measureButton()));
    QCOMPARE(dialog.seats().size(), std::size_t(1));
    QVERIFY2(dialog.noiseFloor().has_value(), qPrintable(dialog.statusText()));
    const QList<QPair<int, int>> seatWrites{{1, 0}, {0, 0}};
    QCOMPARE(GeneratorWrites(unit.frames()), seatWrites);
    QCOMPARE(int(unit.image().testSignalMask()), 0);
    // The generator's writes are neither an undo step nor unsaved work.
    QVERIFY(!history().canUndo());
    const MeasureHallDialog::Seat& first = dialog.seats()[0];
    QVERIFY2(first.leastSignalToNoiseDb > 20.0, qPrintable(QString::number(first.leastSignalToNoiseDb)));
    QCOMPARE(first.stats.clippedSamples, 0);
    // The seat reads the room as the simulator plays it (a room level of L reads L - 115 dB
    // re full scale per third of an octave), band by band where the room is smooth enough for
    // a band's level to be its centre's.
    const sim::RoomSound room(kRoomSeed, 1);
    const auto& thirds = ThirdOctaveBands();
    for (std::size_t b = 0; b < thirds.size(); ++b) {
      if (thirds[b].hz < 200.0 || thirds[b].hz > 8000.0) continue;
      const double expected = room.RoomDb(0, thirds[b].hz) + sim::kRoomToFullScaleDb;
      QVERIFY2(std::abs(first.levels.third[b] - expected) < 3.0,
               qPrintable(QStringLiteral("%1 Hz: %2 dB, the room %3 dB").arg(thirds[b].nominal).arg(first.levels.third[b]).arg(expected)));
    }

    // Seat 2: no second noise floor.
    m_room->SetSeat(2);
    unit.ClearFrames();
    QVERIFY(Capture(dialog, dialog.measureButton()));
    QCOMPARE(dialog.seats().size(), std::size_t(2));
    QCOMPARE(GeneratorWrites(unit.frames()), seatWrites);

    // The average into the alignment's fit; Apply is one undo step and the unit follows.
    QTest::mouseClick(dialog.fitButton(), Qt::LeftButton);
    AlignmentDialog* alignment = w().alignmentDialog();
    QVERIFY(alignment->isVisible());
    QVERIFY2(alignment->fit().has_value(), qPrintable(alignment->statusText()));
    const FitResult fit = *alignment->fit();
    QVERIFY(fit.rmsAfter < fit.rmsBefore);
    const ParameterImage before = m_f.image();
    QTest::mouseClick(alignment->applyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();  // the click's gesture closes once the loop turns
    QCOMPARE(history().undoCount(), std::size_t(1));
    QVERIFY(QTest::qWaitFor([&] {
      unit.Pump();
      for (int band = 0; band < kGeqBands; ++band) {
        if (unit.image().geqGain(0, band) != fit.image.geqGain(0, band)) return false;
      }
      return true;
    }, 5000));
    QVERIFY(dialog.appliedFit().has_value());
    history().Undo();
    for (int band = 0; band < kGeqBands; ++band) QCOMPARE(m_f.image().geqGain(0, band), before.geqGain(0, band));
    history().Redo();
    for (int band = 0; band < kGeqBands; ++band) QCOMPARE(m_f.image().geqGain(0, band), fit.image.geqGain(0, band));

    // Measure Again at both seats: the room now hears the fitted equalizer.
    QVERIFY(!dialog.measureButton()->isEnabled());
    m_room->SetSeat(1);
    QVERIFY(Capture(dialog, dialog.againButton()));
    m_room->SetSeat(2);
    QVERIFY(Capture(dialog, dialog.againButton()));
    QCOMPARE(dialog.seats().size(), std::size_t(4));
    QVERIFY2(dialog.verdictPassed().has_value(), qPrintable(dialog.statusText()));
    QVERIFY(dialog.statusText().contains(*dialog.verdictPassed() ? QStringLiteral("PASS") : QStringLiteral("FAIL")));
    QVERIFY2(*dialog.measuredAfterRmsDb() <= *dialog.predictedRmsDb() + 0.3, qPrintable(dialog.statusText()));
    qInfo("%s", qPrintable(dialog.statusText()));

    // The generator as it was, in the window and in the unit; the undo history holds the Apply only.
    unit.Pump();
    QCOMPARE(int(unit.image().testSignalMask()), 0);
    QCOMPARE(int(m_f.image().testSignalMask()), 0);
    QCOMPARE(history().undoCount(), std::size_t(1));
  }

  // However a capture ends early, the unit's own test signal (here 500 Hz on output 4) comes
  // back: in the window's image, and in the unit when it still answers.
  void theGeneratorComesBackWhenACaptureEndsEarly_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("cancel") << QStringLiteral("cancel");
    QTest::newRow("dialog closed") << QStringLiteral("close");
    QTest::newRow("unit lost") << QStringLiteral("lost");
  }
  void theGeneratorComesBackWhenACaptureEndsEarly() {
    QFETCH(QString, end);
    WindowFixture::Settings settings;
    if (end == QLatin1String("lost")) settings.linkTimeoutMs = 400;
    MeasureHallDialog& dialog = Open(0x08, 2, settings);
    LoopbackUnit& unit = m_f.unit();
    dialog.secondsBox()->setValue(60);
    QTest::mouseClick(dialog.measureButton(), Qt::LeftButton);
    if (end == QLatin1String("lost")) {
      // The unit stops answering as the capture starts: the generator's first write is
      // never acknowledged and the link times out.
      unit.setSilent(true);
      QVERIFY(QTest::qWaitFor([&] { return !dialog.measuring(); }, 20000));
    } else {
      // Pink noise on output 1, after the noise floor.
      QVERIFY(QTest::qWaitFor([&] {
        unit.Pump();
        return unit.image().testSignalMask() == 1;
      }, 30000));
      QVERIFY(dialog.measuring());
      if (end == QLatin1String("cancel")) QTest::mouseClick(w().findChild<QPushButton*>(QStringLiteral("measureCancelButton")), Qt::LeftButton);
      if (end == QLatin1String("close")) dialog.close();
    }
    QVERIFY(!dialog.measuring());
    QVERIFY(dialog.seats().empty());
    QCOMPARE(int(m_f.image().testSignalMask()), 0x08);
    QCOMPARE(int(m_f.image().testSignalType()), 2);
    if (end != QLatin1String("lost")) {
      QVERIFY(QTest::qWaitFor([&] {
        unit.Pump();
        return unit.image().testSignalMask() == 0x08 && unit.image().testSignalType() == 2;
      }, 5000));
      QVERIFY(!history().canUndo());
    } else {
      QVERIFY2(dialog.statusText().contains(QStringLiteral("stopped answering")), qPrintable(dialog.statusText()));
    }
  }

  // A calibration file with a bad line is refused with its name and line; the one loaded
  // before stays.
  void aBadCalibrationFileChangesNothing() {
    m_f.MakeWindow();
    w().OnEnglishChosen();
    MeasureHallDialog* dialog = w().measureHallDialog();
    const QString good = m_f.Path(QStringLiteral("mic-0deg.txt"));
    const QString bad = m_f.Path(QStringLiteral("broken.txt"));
    QFile g(good);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("\"Sens Factor =-1.378dB, AGain =18dB, SERNO: 7001234\"\n20 -1.5\n1000 0\n10000 1.2\n20000 2.5\n");
    g.close();
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("*1000Hz -38.6\n20 -1.5\nforty 0.3\n");
    b.close();
    dialog->setCaptureFactory([](const QString&) -> AudioCapture* { return new FileCapture(QStringLiteral("/dev/null")); }, QStringLiteral("none"));
    dialog->ShowFor(0);
    dialog->LoadCalibration(good);
    QVERIFY(dialog->calibration().has_value());
    QCOMPARE(dialog->calibration()->hz.size(), std::size_t(4));
    dialog->LoadCalibration(bad);
    QVERIFY2(dialog->statusText().contains(QStringLiteral("broken.txt")) && dialog->statusText().contains(QStringLiteral("line 3")),
             qPrintable(dialog->statusText()));
    QCOMPARE(QString::fromStdString(dialog->calibration()->name), QStringLiteral("mic-0deg.txt"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("measureCalibrationName"))->text(), QStringLiteral("mic-0deg.txt"));
  }
};

QTEST_MAIN(MeasureHallDialogTest)
#include "MeasureHallDialogTest.moc"
