/*
 * Measures a hall at its seats with a sound-card microphone while the connected unit plays its own
 * test signal on one output, and passes the seats to the room alignment for fitting. ShowFor opens
 * the input through the capture factory, and OnSamples feeds each block to the live 1/3-octave
 * analyser and the input meter. While a phase runs, OnSamples also collects samples: first the
 * noise floor with the generator off, then the signal with the generator on that channel's output;
 * FinishSeat then analyses the record into a Seat and puts the unit's test signal back.
 * FitAndApply hands the seats measured before any Apply to AlignmentDialog, and its
 * settingsApplied signal brings the fit back through OnAlignmentApplied. Seats taken after that
 * (Measure Again) are judged against the fit's tolerance. The saved mask and type, with
 * m_generatorChanged, let Abort, FinishSeat, closeEvent and the destructor each restore the
 * generator, and only once.
 */
#include "ui/dialogs/MeasureHallDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

#include "align/AlignmentTarget.h"
#include "align/MeasurementAverage.h"
#include "align/MeasurementFile.h"
#include "core/AppState.h"
#include "dsp/FilterDesign.h"
#include "link/EditOperation.h"
#include "link/ParamLink.h"
#include "measure/AnalyserBands.h"
#include "measure/SoundCardCapture.h"
#include "model/ParameterImage.h"
#include "report/AlignmentReport.h"
#include "ui/CaptionTable.h"
#include "ui/UiContext.h"
#include "ui/dialogs/AlignmentDialog.h"
#include "ui/dialogs/DialogPlacement.h"
#include "workspace/EditIntents.h"
#include "workspace/Workspace.h"

namespace mzr {

namespace {

// The tab that UpdateButtons, StartSeat and UpdateView treat as unusable: it gets a status line
// and no target.
constexpr int kMonitorTab = 6;
constexpr int kTitleRow = 179;  // the menu item's caption, without its dots in the title
// The channel names of the tabs (the subwoofer's row follows the two unused ones).
constexpr int kChannelNameRows[] = {51, 52, 53, 54, 55, 58};
// The meter bar's left end. The fill share is (dB + 60) / 60, so a peak at -15 dBFS fills 75% of
// the bar.
constexpr double kMeterFloorDb = -60.0;
// The clip warning stays visible until 2 s after the last clipped block, timed by m_lastClip.
constexpr qint64 kClipShownMs = 2000;
constexpr int kDefaultSeats = 500;  // the x-curve's slopes drawn before a fit chose them

// Three significant digits: 31.5 gives "31.5 Hz", 1250 gives "1.25 kHz" and 16000 gives "16 kHz".
QString BandName(double hz) {
  return hz >= 1000.0 ? QString::number(hz / 1000.0, 'g', 3) + QStringLiteral(" kHz") : QString::number(hz, 'g', 3) + QStringLiteral(" Hz");
}

double PowerMean(std::span<const double> db) {
  double sum = 0.0;
  for (const double v : db) sum += std::pow(10.0, v / 10.0);
  return 10.0 * std::log10(sum / static_cast<double>(db.size()));
}

// The third-octave band whose centre is nearest hz.
std::size_t NearestThird(double hz) {
  // Distance is compared as a log ratio, which is octaves rather than Hz. For 1100 Hz,
  // |ln(1000/1100)| = 0.095 beats |ln(1250/1100)| = 0.128, so the 1 kHz band wins. On a tie the
  // strict < keeps the earlier band.
  const auto& bands = ThirdOctaveBands();
  std::size_t best = 0;
  for (std::size_t b = 1; b < bands.size(); ++b) {
    if (std::abs(std::log(bands[b].hz / hz)) < std::abs(std::log(bands[best].hz / hz))) best = b;
  }
  return best;
}

}  // namespace

// The input's peak in dBFS, on a bar from -60 to 0 dBFS; red near full scale.
class InputMeter final : public QWidget {
 public:
  explicit InputMeter(QWidget* parent) : QWidget(parent) {
    // 220 px wide at least, of which paintEvent keeps the right 74 px for the readout.
    setMinimumSize(220, 18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Stores the peak and schedules a repaint; nothing is drawn until the paint event.
  void Show(double peakDb) {
    m_db = peakDb;
    update();
  }
  double db() const { return m_db; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The bar stops 74 px short of the right edge; the text goes at bar.right() + 6 in a 70 px
    // box.
    const QRect bar = rect().adjusted(0, 2, -74, -2);
    p.fillRect(bar, QColor(0x1c, 0x22, 0x2a));
    const double share = std::clamp((m_db - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
    // Above -1 dBFS the fill is red, above -12 dBFS amber, and below that green.
    const QColor colour = m_db > -1.0 ? QColor(0xe0, 0x40, 0x30) : m_db > -12.0 ? QColor(0xe0, 0xb0, 0x30) : QColor(0x4c, 0xaf, 0x50);
    p.fillRect(QRect(bar.left(), bar.top(), static_cast<int>(bar.width() * share), bar.height()), colour);
    p.setPen(QColor(0x80, 0x88, 0x94));
    // Ticks at -50 to -10 dB; -60 and 0 dB are the bar's own ends.
    for (int db = -50; db < 0; db += 10) {
      const int x = bar.left() + static_cast<int>(bar.width() * (db - kMeterFloorDb) / -kMeterFloorDb);
      p.drawLine(x, bar.top(), x, bar.bottom());
    }
    p.setPen(palette().color(QPalette::WindowText));
    // Minus infinity (a silent block, or nothing seen yet) and anything at or below -199 show as a
    // dash.
    const QString text = std::isfinite(m_db) && m_db > -199.0 ? QString::number(m_db, 'f', 1) + QStringLiteral(" dBFS") : QStringLiteral("\u2013 dBFS");
    p.drawText(QRect(bar.right() + 6, 0, 70, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  }

 private:
  // Starts at minus infinity, so the bar is empty and the readout a dash until the first block.
  double m_db = -std::numeric_limits<double>::infinity();
};

// The 1/3-octave bars from 20 Hz to 20 kHz in dB re full scale, the target with its
// tolerance moved to the measured level, the seats' average and the measurement after.
class AnalyserView final : public QWidget {
 public:
  explicit AnalyserView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(640, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

  // Every vector is indexed like ThirdOctaveBands(). A shorter vector is drawn only as far as it
  // reaches.
  struct Picture {
    std::vector<double> bars;     // ThirdOctaveBands(), dB
    std::vector<double> target;   // the target at each band, at the measured level (NaN: none)
    std::vector<double> lower;    // the tolerance's limits at each band (NaN: none)
    std::vector<double> upper;
    std::vector<double> average;  // the seats (empty: none)
    std::vector<double> after;    // the seats after the Apply (empty: none)
  };
  // legend: the colour's place (live, target, average, after) and the text.
  void Show(Picture picture, QList<QPair<int, QString>> legend) {
    m_picture = std::move(picture);
    m_legend = std::move(legend);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x1c, 0x22, 0x2a));
    const auto& bands = ThirdOctaveBands();
    // kLeft leaves room for the dB labels, kTop for the legend, 22 px below for the Hz labels, and
    // 12 px on the right.
    const QRect plot(kLeft, kTop, width() - kLeft - 12, height() - kTop - 22);
    // The scale follows the loudest band: 70 dB below a top on a 10 dB step.
    double loudest = -60.0;
    // The upper tolerance limit counts too, so the band is not cut off at the top. The -60 start
    // keeps a quiet picture from scaling down further.
    for (const auto* curve : {&m_picture.bars, &m_picture.average, &m_picture.after, &m_picture.upper}) {
      for (const double v : *curve) {
        if (std::isfinite(v) && v > -199.0) loudest = std::max(loudest, v);
      }
    }
    // For example, a loudest level of -23 dB gives ceil(-15 / 10) · 10 = -10, so the scale runs
    // from -10 to -80 dB. The top is clamped to -50..10.
    const double top = std::clamp(std::ceil((loudest + 8.0) / 10.0) * 10.0, -50.0, 10.0);
    const double span = 70.0;
    // A log axis from 17.8 Hz to 22.4 kHz, slightly wider than the 20 Hz and 20 kHz labels, so the
    // outer bars fit.
    const auto x = [&](double hz) { return plot.left() + plot.width() * std::log10(hz / 17.8) / std::log10(22400.0 / 17.8); };
    // One dB is plot.height() / 70 px, measured down from the top.
    const auto y = [&](double db) { return plot.top() + plot.height() * (top - db) / span; };
    p.setFont(QFont(font().family(), 8));
    p.setPen(QColor(0x3a, 0x44, 0x50));
    // The pen switches between the grid grey and the lighter label grey on each step, and back for
    // the next line.
    for (double db = top; db >= top - span; db -= 10.0) {
      p.drawLine(QPointF(plot.left(), y(db)), QPointF(plot.right(), y(db)));
      p.setPen(QColor(0xa0, 0xa8, 0xb4));
      p.drawText(QRectF(0, y(db) - 7, plot.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(db, 'f', 0));
      p.setPen(QColor(0x3a, 0x44, 0x50));
    }
    p.setPen(QColor(0xa0, 0xa8, 0xb4));
    p.drawText(QRectF(4, 2, plot.left() + 40, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("dBFS"));
    // Labels of 1000 Hz and up are written in k: 2000 becomes "2k".
    for (double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
      p.drawText(QRectF(x(hz) - 20, plot.bottom() + 3, 40, 14), Qt::AlignHCenter | Qt::AlignVCenter,
                 hz >= 1000 ? QString::number(hz / 1000) + QLatin1Char('k') : QString::number(hz));
    }
    // Clips bars and curves that run past the scale away from the labels; clipping is turned off
    // again before the legend.
    p.setClipRect(plot);
    // The bars.
    for (std::size_t b = 0; b < bands.size() && b < m_picture.bars.size(); ++b) {
      const double v = m_picture.bars[b];
      // A non-finite level, NaN or minus infinity, leaves that band without a bar.
      if (!std::isfinite(v)) continue;
      // Each bar spans its band's edges less 1 px on each side, so neighbouring bars stay apart.
      const double left = x(bands[b].lowHz) + 1.0;
      const double right = x(bands[b].highHz) - 1.0;
      p.fillRect(QRectF(QPointF(left, y(v)), QPointF(right, plot.bottom())), QColor(0x3d, 0x7e, 0xc8));
    }
    // The tolerance band around the target, over the bars.
    QPainterPath upper;
    QPainterPath lower;
    bool any = false;
    // Only bands with both limits finite take part. Gaps between them are bridged here, unlike the
    // line lambda, which breaks.
    for (std::size_t b = 0; b < bands.size() && b < m_picture.upper.size(); ++b) {
      if (!std::isfinite(m_picture.upper[b]) || !std::isfinite(m_picture.lower[b])) continue;
      const QPointF up(x(bands[b].hz), y(m_picture.upper[b]));
      const QPointF down(x(bands[b].hz), y(m_picture.lower[b]));
      // The first point starts each path and later points extend it.
      any ? upper.lineTo(up) : upper.moveTo(up);
      any ? lower.lineTo(down) : lower.moveTo(down);
      any = true;
    }
    if (any) {
      // The upper edge forward joined to the lower edge reversed, then closed, encloses the area
      // between the limits for the fill.
      QPainterPath band = upper;
      band.connectPath(lower.toReversed());
      band.closeSubpath();
      p.fillPath(band, QColor(0x66, 0xcc, 0x6a, 70));
      p.setPen(QPen(QColor(0x66, 0xcc, 0x6a, 150), 1, Qt::DashLine));
      p.drawPath(upper);
      p.drawPath(lower);
    }
    // A NaN value ends the current stretch and the next finite value starts a new subpath. The
    // target, NaN outside the fit range, therefore shows only over that range.
    const auto line = [&](const std::vector<double>& values, const QPen& pen) {
      QPainterPath path;
      bool drawing = false;
      for (std::size_t b = 0; b < bands.size() && b < values.size(); ++b) {
        if (!std::isfinite(values[b])) {
          drawing = false;
          continue;
        }
        const QPointF point(x(bands[b].hz), y(values[b]));
        drawing ? path.lineTo(point) : path.moveTo(point);
        drawing = true;
      }
      p.setPen(pen);
      p.drawPath(path);
    };
    // Drawn after the tolerance fill, so the curves sit on top of it; the after-Apply curve is
    // drawn last and lies above the others.
    line(m_picture.target, QPen(QColor(0x66, 0xcc, 0x6a), 2));
    line(m_picture.average, QPen(QColor(0xff, 0xa0, 0x30), 2));
    line(m_picture.after, QPen(QColor(0x5c, 0xe8, 0xff), 2));
    p.setClipping(false);
    // The legend's int picks the colour: 0 the live bars, 1 the target, 2 the average, 3 after.
    // The clamp keeps any other number on one of the four.
    const QColor colours[] = {QColor(0x3d, 0x7e, 0xc8), QColor(0x66, 0xcc, 0x6a), QColor(0xff, 0xa0, 0x30), QColor(0x5c, 0xe8, 0xff)};
    int lx = plot.left() + 40;
    for (const auto& [colour, text] : m_legend) {
      p.setPen(QPen(colours[std::clamp(colour, 0, 3)], 3));
      p.drawLine(lx, 10, lx + 16, 10);
      p.setPen(QColor(0xe0, 0xe4, 0xea));
      p.drawText(lx + 20, 14, text);
      // The next entry starts after this text plus 36 px: the 16 px swatch and the gaps.
      lx += 36 + p.fontMetrics().horizontalAdvance(text);
    }
  }

 private:
  // These margins leave room for the dB labels on the left and the legend on top.
  static constexpr int kLeft = 36;
  static constexpr int kTop = 30;
  Picture m_picture;
  QList<QPair<int, QString>> m_legend;
};

MeasureHallDialog::MeasureHallDialog(UiContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
  setObjectName(QStringLiteral("MeasureHallDialog"));
  // Used by the Load button. An empty result means the user cancelled, and the click handler then
  // does nothing.
  m_openPath = [this] {
    return QFileDialog::getOpenFileName(this, m_loadCalibration->text(), QString(), QStringLiteral("*.txt *.cal *.frd *.TXT *.CAL *.FRD;;*"));
  };
  // The default source opens the sound-card input whose id is in the device box; setCaptureFactory
  // replaces it.
  m_factory = [](const QString& device) -> AudioCapture* { return new SoundCardCapture(device); };

  m_deviceLabel = new QLabel(this);
  m_device = new QComboBox(this);
  m_device->setObjectName(QStringLiteral("measureDeviceBox"));
  m_device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_device->setMinimumContentsLength(24);
  m_deviceLabel->setBuddy(m_device);
  m_calibrationLabel = new QLabel(this);
  m_loadCalibration = new QPushButton(this);
  m_loadCalibration->setObjectName(QStringLiteral("measureCalibrationButton"));
  m_calibrationName = new QLabel(this);
  m_calibrationName->setObjectName(QStringLiteral("measureCalibrationName"));
  m_speed = new QComboBox(this);
  m_speed->setObjectName(QStringLiteral("measureSpeedBox"));
  // Both texts are left empty here and ApplyLanguage fills them. liveLevels reads index 0 as fast,
  // and the default is index 1, slow.
  m_speed->addItems({QString(), QString()});  // fast, slow
  m_speed->setCurrentIndex(1);
  m_view = new AnalyserView(this);
  m_view->setObjectName(QStringLiteral("measureAnalyser"));
  m_meterLabel = new QLabel(this);
  m_meter = new InputMeter(this);
  m_meter->setObjectName(QStringLiteral("measureMeter"));
  m_clipWarning = new QLabel(this);
  m_clipWarning->setObjectName(QStringLiteral("measureClipWarning"));
  m_clipWarning->setProperty("alert", true);
  m_clipWarning->hide();
  m_secondsLabel = new QLabel(this);
  m_seconds = new QSpinBox(this);
  m_seconds->setObjectName(QStringLiteral("measureSecondsBox"));
  m_seconds->setRange(2, 60);
  // 2 to 60 s per seat; StartSignal turns this into a sample count through SeatSamples.
  m_seconds->setValue(static_cast<int>(kDefaultSeatSeconds));
  m_seconds->setSuffix(QStringLiteral(" s"));
  m_secondsLabel->setBuddy(m_seconds);
  m_measure = new QPushButton(this);
  m_measure->setObjectName(QStringLiteral("measureSeatButton"));
  m_cancel = new QPushButton(this);
  m_cancel->setObjectName(QStringLiteral("measureCancelButton"));
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("measureProgress"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_seatList = new QListWidget(this);
  m_seatList->setObjectName(QStringLiteral("measureSeatList"));
  m_seatList->setMaximumHeight(110);
  m_retakeButton = new QPushButton(this);
  m_retakeButton->setObjectName(QStringLiteral("measureRetakeButton"));
  m_deleteButton = new QPushButton(this);
  m_deleteButton->setObjectName(QStringLiteral("measureDeleteButton"));
  m_warnings = new QLabel(this);
  m_warnings->setObjectName(QStringLiteral("measureWarnings"));
  m_warnings->setWordWrap(true);
  m_warnings->setProperty("alert", true);
  m_statusLabel = new QLabel(this);
  m_statusLabel->setObjectName(QStringLiteral("measureStatus"));
  m_statusLabel->setWordWrap(true);
  m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_fit = new QPushButton(this);
  m_fit->setObjectName(QStringLiteral("measureFitButton"));
  m_again = new QPushButton(this);
  m_again->setObjectName(QStringLiteral("measureAgainButton"));
  m_close = new QPushButton(this);
  m_close->setObjectName(QStringLiteral("measureCloseButton"));

  // The rows, top to bottom: source, analyser, meter, capture controls, seats, warnings, and
  // status with the action buttons.
  auto* source = new QHBoxLayout;
  source->addWidget(m_deviceLabel);
  source->addWidget(m_device, 2);
  source->addSpacing(8);
  source->addWidget(m_calibrationLabel);
  source->addWidget(m_loadCalibration);
  source->addWidget(m_calibrationName, 1);
  source->addWidget(m_speed);
  auto* meter = new QHBoxLayout;
  meter->addWidget(m_meterLabel);
  meter->addWidget(m_meter, 1);
  meter->addWidget(m_clipWarning);
  auto* capture = new QHBoxLayout;
  capture->addWidget(m_secondsLabel);
  capture->addWidget(m_seconds);
  capture->addWidget(m_measure);
  capture->addWidget(m_cancel);
  capture->addWidget(m_progress, 1);
  auto* seatButtons = new QVBoxLayout;
  seatButtons->addWidget(m_retakeButton);
  seatButtons->addWidget(m_deleteButton);
  seatButtons->addStretch(1);
  auto* seats = new QHBoxLayout;
  seats->addWidget(m_seatList, 1);
  seats->addLayout(seatButtons);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_statusLabel, 1);
  bottom->addWidget(m_fit);
  bottom->addWidget(m_again);
  bottom->addWidget(m_close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(source);
  layout->addWidget(m_view, 1);
  layout->addLayout(meter);
  layout->addLayout(capture);
  layout->addLayout(seats);
  layout->addWidget(m_warnings);
  layout->addLayout(bottom);
  resize(860, 660);

  // A new input aborts any capture in progress and drops the noise floor, then listening restarts
  // on the chosen device.
  connect(m_device, &QComboBox::activated, this, [this] {
    Abort(Caption(m_context.state, "已更换输入设备", "The input changed"));
    m_noiseFloor.reset();  // the floor belongs to the microphone it was taken with
    StartListening();
  });
  // An empty path means the user cancelled, and the calibration is left as it was.
  connect(m_loadCalibration, &QPushButton::clicked, this, [this] {
    const QString path = m_openPath();
    if (!path.isEmpty()) LoadCalibration(path);
  });
  // Redraws at once with the other averaging instead of waiting for the next reading.
  connect(m_speed, &QComboBox::currentIndexChanged, this, [this] { UpdateView(); });
  connect(m_measure, &QPushButton::clicked, this, &MeasureHallDialog::MeasureSeat);
  connect(m_cancel, &QPushButton::clicked, this, &MeasureHallDialog::Cancel);
  // currentRow() is -1 with no selection; RetakeSeat and DeleteSeat return on any index out of
  // range.
  connect(m_retakeButton, &QPushButton::clicked, this, [this] { RetakeSeat(m_seatList->currentRow()); });
  connect(m_deleteButton, &QPushButton::clicked, this, [this] { DeleteSeat(m_seatList->currentRow()); });
  // The selection decides whether Retake and Delete are enabled.
  connect(m_seatList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(m_fit, &QPushButton::clicked, this, &MeasureHallDialog::FitAndApply);
  connect(m_again, &QPushButton::clicked, this, &MeasureHallDialog::MeasureAgain);
  connect(m_close, &QPushButton::clicked, this, &QDialog::close);
  // A unit that stops answering ends the capture; its test signal is put back in the image,
  // and reaches it with the next download.
  connect(&m_context.workspace.link(), &ParamLink::timedOut, this, [this] {
    if (measuring()) Abort(Caption(m_context.state, "设备无响应, 测量已停止", "The unit stopped answering; the measurement stopped"));
  });
  // Texts are set before the buttons' states; ShowFor calls both again when the dialog opens.
  ApplyLanguage();
  UpdateButtons();
}

MeasureHallDialog::~MeasureHallDialog() {
  // The unit's own test signal comes back, whatever ends the dialog; the window (which may
  // be going itself) is not told.
  m_phase = Phase::idle;
  blockSignals(true);
  RestoreGenerator();
  // Disconnecting first stops OnSamples and OnCaptureProblem from being called while the capture
  // stops during destruction.
  if (m_capture) {
    m_capture->disconnect(this);
    m_capture->Stop();
  }
}

// With a non-empty label, ShowFor lists only that one input, with an empty id, instead of the
// system's devices.
void MeasureHallDialog::setCaptureFactory(CaptureFactory factory, const QString& label) {
  m_factory = std::move(factory);
  m_factoryLabel = label;
}

bool MeasureHallDialog::subwoofer() const { return m_channel == kSubwooferChannel; }

void MeasureHallDialog::ShowFor(int channel) {
  // A different channel drops everything measured for the old one: its seats, floor, applied fit
  // and verdicts belong to another output.
  if (channel != m_channel) {
    // Empty text stops any capture and restores the generator without an error status.
    Abort(QString());
    m_channel = channel;
    m_seats.clear();
    m_noiseFloor.reset();
    m_applied.reset();
    m_fedAlignment = false;
    m_verdictPassed.reset();
    m_measuredAfterRms.reset();
    m_predictedRms.reset();
    ShowSeats();
    ShowStatus(QString(), false);
  }
  // The inputs as the system offers them now, its default first chosen.
  if (!m_capture) {
    const QSignalBlocker quiet(m_device);
    m_device->clear();
    if (!m_factoryLabel.isEmpty()) {
      // The factory's single entry carries an empty id.
      m_device->addItem(m_factoryLabel, QString());
    } else {
      for (const CaptureDevice& device : SoundCardCapture::Devices()) {
        m_device->addItem(device.description, device.id);
        // The system default is selected; without one the first entry stays selected.
        if (device.isDefault) m_device->setCurrentIndex(m_device->count() - 1);
      }
      // A placeholder with an empty id keeps the box from being empty.
      if (m_device->count() == 0) m_device->addItem(Caption(m_context.state, "(没有输入设备)", "(no audio input)"), QString());
    }
  }
  ApplyLanguage();
  // The monitor tab only gets this status; UpdateButtons keeps its measuring buttons disabled.
  if (m_channel == kMonitorTab) {
    ShowStatus(Caption(m_context.state, "监听通道没有可测量的均衡", "The monitor mix has no equalizer to measure for"), false);
  }
  ShowCentredOnParent(this);
  // Listening starts once the dialog is shown. A failure shows in the status line and leaves
  // m_capture empty.
  if (!m_capture) StartListening();
  UpdateButtons();
  UpdateView();
}

void MeasureHallDialog::ApplyLanguage() {
  const AppState& state = m_context.state;
  // Channels 0 to kSubwooferChannel read their names from the caption rows. Any other channel,
  // such as the monitor tab, is called Monitor.
  const QString name = m_channel >= 0 && m_channel <= kSubwooferChannel ? Caption(state, kChannelNameRows[m_channel]).trimmed()
                                                                          : Caption(state, "监听", "Monitor");
  QString title = Caption(state, kTitleRow);
  while (title.endsWith(QLatin1Char('.'))) title.chop(1);
  setWindowTitle(title + QStringLiteral(" - ") + name);
  m_deviceLabel->setText(Caption(state, "话筒:", "Microphone:"));
  m_device->setAccessibleName(Caption(state, "输入设备", "Input device"));
  m_calibrationLabel->setText(Caption(state, "校准:", "Calibration:"));
  m_loadCalibration->setText(Caption(state, "载入...", "Load..."));
  m_loadCalibration->setAccessibleName(Caption(state, "载入话筒校准文件", "Load the microphone's calibration file"));
  m_calibrationName->setText(m_calibration ? QString::fromStdString(m_calibration->name) : Caption(state, "无", "none"));
  m_speed->setItemText(0, Caption(state, "快 (125 ms)", "Fast (125 ms)"));
  m_speed->setItemText(1, Caption(state, "慢 (1 s)", "Slow (1 s)"));
  m_speed->setAccessibleName(Caption(state, "分析仪平均", "Analyser averaging"));
  m_meterLabel->setText(Caption(state, "输入电平:", "Input level:"));
  m_meter->setAccessibleName(m_meterLabel->text());
  m_clipWarning->setText(Caption(state, "削波! 请调低话筒增益", "Clipping! Turn the microphone's gain down"));
  m_secondsLabel->setText(Caption(state, "每个座位:", "Each seat:"));
  m_seconds->setAccessibleName(Caption(state, "每个座位的测量时间", "Capture time per seat"));
  m_cancel->setText(Caption(state, "取消", "Cancel"));
  m_retakeButton->setText(Caption(state, "重测", "Retake"));
  m_deleteButton->setText(Caption(state, "删除", "Delete"));
  m_seatList->setAccessibleName(Caption(state, "座位", "Seats"));
  m_fit->setText(Caption(state, "拟合并应用...", "Fit and Apply..."));
  m_close->setText(Caption(state, "关闭", "Close"));
  m_view->setAccessibleName(Caption(state, "1/3 倍频程分析仪", "1/3-octave analyser"));
  // Seat texts and the Measure and Measure Again labels are rebuilt in the current language.
  ShowSeats();
  // The verdict is rebuilt only when there is one, since Judge composes the text itself.
  if (m_applied && m_verdictPassed) Judge();
  UpdateButtons();
  UpdateView();
}

void MeasureHallDialog::StartListening() {
  // Any earlier input is closed first, so only one capture is connected at a time.
  StopListening();
  const QString device = m_device->currentData().toString();
  // The factory may return null. Nothing is heard then, and StartSeat returns without measuring.
  m_capture.reset(m_factory(device));
  if (!m_capture) return;
  connect(m_capture.get(), &AudioCapture::samplesArrived, this, &MeasureHallDialog::OnSamples);
  connect(m_capture.get(), &AudioCapture::failed, this, &MeasureHallDialog::OnCaptureProblem);
  // An input that ends by itself is handled like a failure, naming the input.
  connect(m_capture.get(), &AudioCapture::ended, this, [this] {
    OnCaptureProblem(Caption(m_context.state, "%1 已结束", "%1 ended").arg(m_capture->description()));
  });
  // Readings from the previous input must not mix into the new bars.
  m_analyser.Reset();
  // Start returns the reason it could not open, or nothing on success. With a reason, the capture
  // is dropped and the reason shown as an error.
  if (const auto problem = m_capture->Start()) {
    const QString why = *problem;
    StopListening();
    ShowStatus(Caption(m_context.state, "无法打开输入: %1", "Cannot open the input: %1").arg(why), true);
  }
}

// Disconnecting before Stop keeps late samples or failures from coming back into the dialog.
void MeasureHallDialog::StopListening() {
  if (!m_capture) return;
  m_capture->disconnect(this);
  m_capture->Stop();
  // The source may be inside one of its own signals: it goes once the loop turns.
  m_capture.release()->deleteLater();
}

void MeasureHallDialog::OnCaptureProblem(const QString& why) {
  // During a seat or floor capture, Abort also restores the generator and clears the collected
  // samples; otherwise only the error is shown.
  StopListening();
  if (measuring()) {
    Abort(why);
  } else {
    ShowStatus(why, true);
  }
  UpdateButtons();
}

void MeasureHallDialog::OnSamples(const QList<float>& samples) {
  // A view of the list's data without copying; it is used only within this call.
  const std::span<const float> block(samples.constData(), static_cast<std::size_t>(samples.size()));
  // Push returns how many new readings the block completed. The picture is redrawn only when there
  // was one, not on every block.
  const int readings = m_analyser.Push(block);
  float peak = 0.0f;
  bool clipped = false;
  for (const float s : block) {
    peak = std::max(peak, std::fabs(s));
    clipped = clipped || std::fabs(s) >= AudioCapture::kClipLevel;
  }
  // Every clipped block restarts the timer, so the warning lasts 2 s past the last clip.
  if (clipped) m_lastClip.start();
  // For example, a peak of 0.5 reads -6.0 dBFS. A silent block reads minus infinity and shows a
  // dash.
  m_meter->Show(peak > 0.0f ? 20.0 * std::log10(double(peak)) : -std::numeric_limits<double>::infinity());
  m_clipWarning->setVisible(m_lastClip.isValid() && m_lastClip.elapsed() < kClipShownMs);
  if (readings > 0) UpdateView();

  // The meter and analyser always run; samples are collected only during a floor or seat capture.
  if (m_phase == Phase::idle) return;
  // The first m_skip samples after the generator changes are thrown away. After m_need samples,
  // the rest of the block is dropped.
  for (const float s : block) {
    if (m_skip > 0) {
      --m_skip;
    } else if (m_collected.size() < m_need) {
      m_collected.push_back(s);
    }
  }
  // A percentage of m_need; the max with 1 keeps a zero need from dividing by zero.
  m_progress->setValue(static_cast<int>(100.0 * double(m_collected.size()) / double(std::max<std::size_t>(m_need, 1))));
  if (m_collected.size() < m_need) return;
  // The floor is done, so the signal phase starts in the same call. StartSignal clears the buffer
  // for it.
  if (m_phase == Phase::noiseFloor) {
    const auto analysed = AnalyseRecord(m_collected);
    // The loaded microphone calibration, if any, is applied to the floor as it is to the seats.
    m_noiseFloor = CalibratedLevels(std::get<RecordSpectrum>(analysed), m_calibration ? &*m_calibration : nullptr);
    StartSignal();
  } else {
    FinishSeat();
  }
}

// Index -1 appends a new seat measured before any Apply.
void MeasureHallDialog::MeasureSeat() { StartSeat(-1, false); }

void MeasureHallDialog::RetakeSeat(int index) {
  if (index < 0 || index >= static_cast<int>(m_seats.size())) return;
  // A retake keeps the seat's own after flag, so it replaces the seat within its own group.
  StartSeat(index, m_seats[static_cast<std::size_t>(index)].after);
}

void MeasureHallDialog::DeleteSeat(int index) {
  // Nothing is deleted while a capture runs.
  if (measuring() || index < 0 || index >= static_cast<int>(m_seats.size())) return;
  const bool after = m_seats[static_cast<std::size_t>(index)].after;
  m_seats.erase(m_seats.begin() + index);
  // Without seats before the Apply there is nothing the fit stands on: a new round.
  if (std::none_of(m_seats.begin(), m_seats.end(), [](const Seat& s) { return !s.after; })) {
    m_seats.clear();
    m_applied.reset();
    m_fedAlignment = false;
  }
  // The verdict is recomputed by Judge only when an after seat was removed and a fit is applied;
  // otherwise the status is cleared.
  m_verdictPassed.reset();
  m_measuredAfterRms.reset();
  ShowSeats();
  if (after && m_applied) Judge();
  else ShowStatus(QString(), false);
  UpdateButtons();
  UpdateView();
}

void MeasureHallDialog::MeasureAgain() {
  // Only after an Apply; the seat is taken as a measurement after it.
  if (m_applied) StartSeat(-1, true);
}

void MeasureHallDialog::StartSeat(int retakeIndex, bool after) {
  const AppState& state = m_context.state;
  // Refused while measuring, without a channel, or on the monitor tab.
  if (measuring() || m_channel < 0 || m_channel == kMonitorTab) return;
  // With nothing connected there is no test signal to measure, so this is an error rather than a
  // silent return.
  if (state.connected == 0) {
    ShowStatus(Caption(state, "请先连接设备: 测量使用设备自己的粉红噪声", "Connect to the unit first: the measurement plays the unit's own pink noise"), true);
    return;
  }
  // Reopens an input lost earlier. If there is still none, StartListening has already shown why.
  if (!m_capture) StartListening();
  if (!m_capture) return;
  // A retake index of -1 means the seat is appended.
  m_retake = retakeIndex;
  m_jobAfter = after;
  // The unit's test-signal settings before this seat, which RestoreGenerator writes back.
  m_oldMask = m_context.image.testSignalMask();
  m_oldType = m_context.image.testSignalType();
  m_generatorChanged = false;
  m_collected.clear();
  // The floor is taken once for each channel, input and calibration, since each of those resets
  // it; later seats go straight to the signal.
  if (!m_noiseFloor) {
    // The floor with the generator off, before the first seat.
    if (m_oldMask != 0) SetGenerator(0, m_oldType);
    m_phase = Phase::noiseFloor;
    // Settling samples are skipped before the floor is collected, as they are before the signal.
    m_skip = kSettleSamples;
    m_need = kNoiseFloorSamples;
    m_progress->setFormat(Caption(state, "噪声底: %p%", "Noise floor: %p%"));
    ShowStatus(Caption(state, "正在测量噪声底 (信号发生器关闭)...", "Measuring the noise floor with the generator off..."), false);
  } else {
    StartSignal();
  }
  m_progress->setValue(0);
  UpdateButtons();
}

void MeasureHallDialog::StartSignal() {
  const AppState& state = m_context.state;
  // One bit per output: channel 2 gives the mask 0b100.
  SetGenerator(static_cast<std::uint8_t>(1u << m_channel), 0);
  m_phase = Phase::signal;
  m_skip = kSettleSamples;
  // The sample count for the seconds chosen; FinishSeat turns it back into seconds with
  // kSeatSampleRate.
  m_need = SeatSamples(m_seconds->value());
  m_collected.clear();
  // Clipping and drop-outs are counted from here on, so a seat's stats cover only its own signal.
  m_capture->ResetStats();  // the account of clipping and drop-outs covers what is measured
  // The number in the progress bar: a retake shows its list position, a new seat the next one.
  const int number = m_retake >= 0 ? m_retake + 1 : static_cast<int>(m_seats.size()) + 1;
  m_progress->setFormat(Caption(state, "座位 %1: %p%", "Seat %1: %p%").arg(number));
  // The output is shown 1-based, and the time is m_need / kSeatSampleRate.
  ShowStatus(Caption(state, "粉红噪声在输出 %1 上, 正在测量 %2 s...", "Pink noise on output %1, capturing %2 s...")
                 .arg(m_channel + 1)
                 .arg(double(m_need) / kSeatSampleRate, 0, 'f', 1),
             false);
}

void MeasureHallDialog::FinishSeat() {
  const AppState& state = m_context.state;
  // Read before anything else, while they still cover just this seat's capture.
  const CaptureStats stats = m_capture->stats();
  // Going idle and restoring first gives the unit its test signal back before the analysis runs.
  m_phase = Phase::idle;
  RestoreGenerator();
  const auto analysed = AnalyseRecord(m_collected);
  Seat seat;
  seat.levels = CalibratedLevels(std::get<RecordSpectrum>(analysed), m_calibration ? &*m_calibration : nullptr);
  seat.stats = stats;
  seat.seconds = double(m_need) / kSeatSampleRate;
  seat.after = m_jobAfter;
  const auto& thirds = ThirdOctaveBands();
  // The SNR range is 20 to 120 Hz for the subwoofer and 40 Hz to 16 kHz otherwise, widened by 1.12
  // on each side. At 40 Hz the limit is 35.7 Hz, so the 31.5 Hz band is left out.
  const double from = subwoofer() ? 20.0 : 40.0;
  const double to = subwoofer() ? 120.0 : 16000.0;
  // Starts at infinity and stays there if no band falls in the range.
  seat.leastSignalToNoiseDb = std::numeric_limits<double>::infinity();
  for (std::size_t b = 0; b < thirds.size(); ++b) {
    const double snr = seat.levels.third[b] - m_noiseFloor->third[b];
    if (thirds[b].hz >= from / 1.12 && thirds[b].hz <= to * 1.12) seat.leastSignalToNoiseDb = std::min(seat.leastSignalToNoiseDb, snr);
  }
  // The bands LowSignalBands picks against this floor, listed by their nominal centres.
  for (const std::size_t b : LowSignalBands(seat.levels, *m_noiseFloor)) seat.lowBands << BandName(thirds[b].nominal);
  m_collected.clear();
  // The capture buffer can be large; its memory is released between seats.
  m_collected.shrink_to_fit();
  // A retake replaces its seat in place. An index no longer in range, or -1, appends.
  if (m_retake >= 0 && m_retake < static_cast<int>(m_seats.size())) {
    m_seats[static_cast<std::size_t>(m_retake)] = std::move(seat);
  } else {
    m_seats.push_back(std::move(seat));
  }
  m_progress->setValue(100);
  ShowSeats();
  // Once a fit is applied and some seat was taken after it, the verdict is recomputed; otherwise
  // the status counts the seats taken before.
  if (m_applied && std::any_of(m_seats.begin(), m_seats.end(), [](const Seat& s) { return s.after; })) {
    Judge();
  } else {
    ShowStatus(Caption(state, "已测量 %1 个座位; 把话筒移到下一个座位, 或拟合并应用", "%1 seat(s) measured; move the microphone to the next seat, or fit and apply")
                   .arg(std::count_if(m_seats.begin(), m_seats.end(), [](const Seat& s) { return !s.after; })),
               false);
  }
  UpdateButtons();
  UpdateView();
}

void MeasureHallDialog::Cancel() {
  if (measuring()) Abort(Caption(m_context.state, "已取消; 设备的测试信号已恢复", "Cancelled; the unit's test signal is as it was"));
}

void MeasureHallDialog::Abort(const QString& why) {
  // Nothing to undo when no capture runs and the generator was not changed. When idle with the
  // generator changed, it is still restored.
  if (m_phase == Phase::idle && !m_generatorChanged) return;
  m_phase = Phase::idle;
  m_collected.clear();
  RestoreGenerator();
  m_progress->setValue(0);
  // Empty text leaves the status as it was.
  if (!why.isEmpty()) ShowStatus(why, true);
  UpdateButtons();
}

void MeasureHallDialog::SetGenerator(std::uint8_t mask, std::uint8_t type) {
  // Goes through the edit plan like any other edit, so a connected unit follows.
  const EditPlan plan = m_context.workspace.intents().SetTestSignalForMeasurement(mask, type);
  // The flag is set only when the plan was carried, so RestoreGenerator undoes only a change that
  // went through.
  if (m_context.edits.Carry(plan)) {
    m_generatorChanged = true;
    emit generatorChanged();
  }
}

void MeasureHallDialog::RestoreGenerator() {
  if (!m_generatorChanged) return;
  // The flag is cleared before the restore, so it is tried once, whatever Carry returns.
  m_generatorChanged = false;
  m_context.edits.Carry(m_context.workspace.intents().SetTestSignalForMeasurement(m_oldMask, m_oldType));
  emit generatorChanged();
}

void MeasureHallDialog::LoadCalibration(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // The name is encoded for the file system. The result holds either a problem text or the
  // calibration.
  auto read = ReadCalibrationFile(std::filesystem::path(QFile::encodeName(path).toStdString()), name.toStdString());
  if (const auto* problem = std::get_if<std::string>(&read)) {
    ShowStatus(QString::fromStdString(*problem), true);
    return;
  }
  // The seats were measured with the calibration they had; a new one starts a new round.
  if (!m_seats.empty() || m_noiseFloor) {
    // During a capture the change is refused and the seats measured so far are kept.
    if (measuring()) {
      ShowStatus(Caption(m_context.state, "测量中不能更换校准文件", "The calibration cannot change during a capture"), true);
      return;
    }
    m_seats.clear();
    m_noiseFloor.reset();
    m_applied.reset();
    m_fedAlignment = false;
    m_verdictPassed.reset();
    m_measuredAfterRms.reset();
    ShowSeats();
  }
  // Taken only after the checks above, so a refused file leaves the old calibration in place.
  m_calibration = std::get<MicCalibration>(std::move(read));
  m_calibrationName->setText(name);
  ShowStatus(Caption(m_context.state, "校准文件 %1: %2 个点", "Calibration %1: %2 points").arg(name).arg(m_calibration->hz.size()), false);
  UpdateButtons();
  UpdateView();
}

void MeasureHallDialog::FitAndApply() {
  std::vector<Measurement> measurements;
  const auto& fine = TwentyFourthOctaveBands();
  double leastSnr = std::numeric_limits<double>::infinity();
  double seconds = 0.0;
  int number = 0;
  // number counts every seat, after ones included, so SeatName gives the same names as the list.
  for (const Seat& seat : m_seats) {
    ++number;
    if (seat.after) continue;
    Measurement m;
    m.name = SeatName(seat, number).toStdString();
    // The seats go in at 1/24-octave resolution (levels.fine), not the thirds that are drawn.
    for (std::size_t b = 0; b < fine.size(); ++b) {
      m.hz.push_back(fine[b].hz);
      m.db.push_back(seat.levels.fine[b]);
    }
    measurements.push_back(std::move(m));
    // The report gets the worst SNR of all seats taken before the Apply, and the duration of the
    // last of them.
    leastSnr = std::min(leastSnr, seat.leastSignalToNoiseDb);
    seconds = seat.seconds;
  }
  if (measurements.empty()) return;
  // Without an alignment dialog to hand the seats to, nothing happens.
  AlignmentDialog* alignment = m_alignment ? m_alignment() : nullptr;
  if (alignment == nullptr) return;
  LiveMeasurementInfo live;
  live.microphone = m_capture ? m_capture->description() : m_device->currentText();
  live.calibration = m_calibration ? QString::fromStdString(m_calibration->name) : QString();
  live.secondsPerSeat = seconds;
  live.signalToNoiseDb = leastSnr;
  // UniqueConnection keeps repeated fits from connecting the same slot twice.
  connect(alignment, &AlignmentDialog::settingsApplied, this, &MeasureHallDialog::OnAlignmentApplied, Qt::UniqueConnection);
  // ShowFor comes first: for another channel it starts without measurements, which would drop
  // seats added before it.
  alignment->ShowFor(m_channel);
  alignment->AddMeasured(std::move(measurements), live);
  // Only while this flag is set does OnAlignmentApplied take an Apply as the result of these
  // seats.
  m_fedAlignment = true;
  // Any earlier fit is dropped until the coming Apply; Measure Again stays disabled until then.
  m_applied.reset();
  m_verdictPassed.reset();
  ShowStatus(Caption(m_context.state, "座位的平均已交给房间均衡对准: 选择目标, 然后应用",
                     "The seats' average is in the room alignment: choose the target, then Apply"),
             false);
  UpdateButtons();
}

void MeasureHallDialog::OnAlignmentApplied() {
  AlignmentDialog* alignment = qobject_cast<AlignmentDialog*>(sender());
  // Ignores any Apply not fed from here, made for another channel, or without a fit.
  if (!m_fedAlignment || alignment == nullptr || alignment->channel() != m_channel || !alignment->fit()) return;
  m_applied = *alignment->fit();
  // Earlier measurements after an Apply belong to the settings before this one.
  m_seats.erase(std::remove_if(m_seats.begin(), m_seats.end(), [](const Seat& s) { return s.after; }), m_seats.end());
  m_verdictPassed.reset();
  m_measuredAfterRms.reset();
  // The predicted deviation is the fit's after curve minus its target, judged over the fit's own
  // tolerance.
  const ToleranceJudgement predicted = JudgeAgainstTolerance(
      *m_applied, [this](double hz) { return CurveAt(m_applied->after, hz) - CurveAt(m_applied->target, hz); }, true);
  m_predictedRms = predicted.rmsDb;
  ShowSeats();
  ShowStatus(Caption(m_context.state, "已应用. 请在座位上再次测量以确认结果", "Applied. Measure again at the seats to confirm the result"), false);
  UpdateButtons();
  UpdateView();
}

void MeasureHallDialog::Judge() {
  if (!m_applied) return;
  // The third-octave levels of the seats measured after the Apply.
  std::vector<std::vector<double>> afterThirds;
  for (const Seat& seat : m_seats) {
    if (seat.after) afterThirds.push_back(seat.levels.third);
  }
  if (afterThirds.empty()) return;
  const FitResult& fit = *m_applied;
  // A power mean per band over those seats, as UpdateView draws it.
  std::vector<double> average(ThirdOctaveBands().size());
  for (std::size_t b = 0; b < average.size(); ++b) {
    std::vector<double> levels;
    for (const auto& seat : afterThirds) levels.push_back(seat[b]);
    average[b] = PowerMean(levels);
  }
  // Three judgements against the same tolerance: the fit's before curve, its predicted after
  // curve, and the measured average. The measured one reads the third-octave band nearest each
  // frequency.
  const ToleranceJudgement before =
      JudgeAgainstTolerance(fit, [&fit](double hz) { return CurveAt(fit.before, hz) - CurveAt(fit.target, hz); }, true);
  const ToleranceJudgement predicted =
      JudgeAgainstTolerance(fit, [&fit](double hz) { return CurveAt(fit.after, hz) - CurveAt(fit.target, hz); }, true);
  const ToleranceJudgement measured = JudgeAgainstTolerance(
      fit, [&](double hz) { return average[NearestThird(hz)] - CurveAt(fit.target, hz); }, true);
  m_predictedRms = predicted.rmsDb;
  m_measuredAfterRms = measured.rmsDb;
  // Kept so that ApplyLanguage can rebuild the text later.
  m_verdictPassed = measured.pass();
  const QString text = Caption(m_context.state, "偏差 (均方根): 之前 %1 dB, 预测 %2 dB, 实测 %3 dB (%4 个座位); %5: %6/%7 个频带在容差内",
                               "RMS deviation: before %1 dB, predicted %2 dB, measured after %3 dB (%4 seat(s)); %5: %6 of %7 bands inside the tolerance")
                           .arg(before.rmsDb, 0, 'f', 2)
                           .arg(predicted.rmsDb, 0, 'f', 2)
                           .arg(measured.rmsDb, 0, 'f', 2)
                           .arg(afterThirds.size())
                           .arg(measured.pass() ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                           .arg(measured.judged - measured.outside)
                           .arg(measured.judged);
  // A failing verdict is shown in the error style.
  ShowStatus(text, !measured.pass());
  // The report says the same, in English as all of it.
  if (AlignmentDialog* alignment = m_alignment ? m_alignment() : nullptr) {
    alignment->SetVerification(m_channel, QStringLiteral("Measured after the Apply at %1 seat(s): RMS deviation %2 dB (predicted %3 dB); %4, %5 of %6 bands inside the tolerance")
                                              .arg(afterThirds.size())
                                              .arg(measured.rmsDb, 0, 'f', 2)
                                              .arg(predicted.rmsDb, 0, 'f', 2)
                                              .arg(measured.pass() ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                                              .arg(measured.judged - measured.outside)
                                              .arg(measured.judged));
  }
}

// For example, in [before, before, after, before], number 4 is "Seat 3" and number 3 is "After 1".
QString MeasureHallDialog::SeatName(const Seat& seat, int number) const {
  // Seats after the Apply count on their own.
  int own = 0;
  for (int i = 0; i < number && i < static_cast<int>(m_seats.size()); ++i) {
    if (m_seats[static_cast<std::size_t>(i)].after == seat.after) ++own;
  }
  return seat.after ? Caption(m_context.state, "应用后 %1", "After %1").arg(own) : Caption(m_context.state, "座位 %1", "Seat %1").arg(own);
}

QString MeasureHallDialog::warningText() const { return m_warnings->text(); }

void MeasureHallDialog::ShowSeats() {
  const AppState& state = m_context.state;
  // The selection is restored afterwards if its row still exists.
  const int current = m_seatList->currentRow();
  m_seatList->clear();
  QStringList warnings;
  int number = 0;
  for (const Seat& seat : m_seats) {
    ++number;
    const QString name = SeatName(seat, number);
    QString text = Caption(state, "%1: %2 s, 信噪比至少 %3 dB", "%1: %2 s, signal-to-noise at least %3 dB")
                       .arg(name)
                       .arg(seat.seconds, 0, 'f', 1)
                       .arg(seat.leastSignalToNoiseDb, 0, 'f', 1);
    if (seat.stats.clippedSamples > 0) {
      text += Caption(state, "; 削波", "; clipped");
      warnings << Caption(state, "%1: 输入削波 (%2 个样本), 请调低增益后重测", "%1: the input clipped (%2 samples): turn the gain down and retake")
                      .arg(name)
                      .arg(seat.stats.clippedSamples);
    }
    if (seat.stats.dropOuts > 0) {
      text += Caption(state, "; 丢失样本", "; drop-outs");
      warnings << Caption(state, "%1: %2 次丢失样本, 请重测", "%1: %2 drop-out(s): retake it").arg(name).arg(seat.stats.dropOuts);
    }
    // These bands are listed only in the warnings, not in the seat's line.
    if (!seat.lowBands.isEmpty()) {
      warnings << Caption(state, "%1: %2 比噪声底高不到 10 dB", "%1: %2 less than 10 dB above the noise floor")
                      .arg(name, seat.lowBands.join(QStringLiteral(", ")));
    }
    m_seatList->addItem(text);
  }
  if (current >= 0 && current < m_seatList->count()) m_seatList->setCurrentRow(current);
  m_warnings->setText(warnings.join(QLatin1Char('\n')));
  m_warnings->setVisible(!warnings.isEmpty());
  // The Measure button names the next seat taken before the Apply; Measure Again names the next
  // seat after it, once a fit is applied.
  const int before = static_cast<int>(std::count_if(m_seats.begin(), m_seats.end(), [](const Seat& s) { return !s.after; }));
  const int after = static_cast<int>(m_seats.size()) - before;
  m_measure->setText(Caption(state, "测量座位 %1", "Measure seat %1").arg(before + 1));
  m_again->setText(m_applied ? Caption(state, "再次测量 (座位 %1)", "Measure Again (seat %1)").arg(after + 1) : Caption(state, "再次测量", "Measure Again"));
}

void MeasureHallDialog::ShowStatus(const QString& text, bool error) {
  m_status = text;
  m_statusIsError = error;
  m_statusLabel->setText(text);
  // The style is re-polished so it picks up the changed alert property.
  m_statusLabel->setProperty("alert", error);
  m_statusLabel->style()->unpolish(m_statusLabel);
  m_statusLabel->style()->polish(m_statusLabel);
  m_statusLabel->setAccessibleName(text);
}

void MeasureHallDialog::UpdateButtons() {
  const bool usable = m_channel >= 0 && m_channel != kMonitorTab;
  const bool busy = measuring();
  const bool hasBefore = std::any_of(m_seats.begin(), m_seats.end(), [](const Seat& s) { return !s.after; });
  const int row = m_seatList->currentRow();
  m_device->setEnabled(!busy);
  m_loadCalibration->setEnabled(!busy);
  m_seconds->setEnabled(!busy);
  // After an Apply the seats before it stand; Measure Again takes them anew.
  m_measure->setEnabled(usable && !busy && !m_applied);
  m_cancel->setEnabled(busy);
  // Seats taken after the Apply can always be retaken; seats taken before it only until the Apply.
  m_retakeButton->setEnabled(usable && !busy && row >= 0 && row < static_cast<int>(m_seats.size()) &&
                             (m_seats[static_cast<std::size_t>(row)].after || !m_applied));
  // Delete does not need a usable channel, only a selected seat and no capture.
  m_deleteButton->setEnabled(!busy && row >= 0 && row < static_cast<int>(m_seats.size()));
  // Fitting needs seats taken before any Apply and no applied fit.
  m_fit->setEnabled(usable && !busy && hasBefore && !m_applied);
  m_again->setEnabled(usable && !busy && m_applied.has_value());
}

std::vector<double> MeasureHallDialog::liveLevels() const {
  // Index 0 reads the fast analyser and index 1 the slow one.
  std::vector<double> levels = m_speed->currentIndex() == 0 ? m_analyser.FastDb() : m_analyser.SlowDb();
  if (m_calibration) {
    const auto& bands = ThirdOctaveBands();
    // The microphone's correction at each band centre is subtracted from the live levels.
    for (std::size_t b = 0; b < bands.size(); ++b) levels[b] -= m_calibration->CorrectionAt(bands[b].hz);
  }
  return levels;
}

void MeasureHallDialog::UpdateView() {
  const AppState& state = m_context.state;
  const auto& bands = ThirdOctaveBands();
  const std::size_t n = bands.size();
  AnalyserView::Picture picture;
  // The live bars appear only once the analyser has a reading.
  if (m_analyser.readings() > 0) picture.bars = liveLevels();
  // The power mean per band of one group of seats; it is empty when the group has no seat.
  const auto averageOf = [&](bool after) {
    std::vector<double> average;
    std::vector<const Seat*> chosen;
    for (const Seat& seat : m_seats) {
      if (seat.after == after) chosen.push_back(&seat);
    }
    if (chosen.empty()) return average;
    for (std::size_t b = 0; b < n; ++b) {
      std::vector<double> levels;
      for (const Seat* seat : chosen) levels.push_back(seat->levels.third[b]);
      average.push_back(PowerMean(levels));
    }
    return average;
  };
  picture.average = averageOf(false);
  picture.after = averageOf(true);
  // The target at the level measured: the seats' when there are some, else the live one's.
  const std::vector<double>& reference = !picture.after.empty() ? picture.after : !picture.average.empty() ? picture.average : picture.bars;
  const bool sub = subwoofer();
  // The fit's range once applied; before that, 20 to 120 Hz for the subwoofer and 40 Hz to 16 kHz
  // otherwise.
  const double from = m_applied ? m_applied->fromHz : sub ? 20.0 : 40.0;
  const double to = m_applied ? m_applied->toHz : sub ? 120.0 : 16000.0;
  const TargetKind kind = sub ? TargetKind::flat : TargetKind::xCurve;
  const auto targetAt = [&](double hz) {
    // The fit's target, read within 20 Hz to 20 kHz.
    if (m_applied) return CurveAt(m_applied->target, std::clamp(hz, 20.0, 20000.0));
    // Without a fit: flat for the subwoofer, otherwise the x-curve with kDefaultSeats slopes.
    return BuiltInTargetDb(kind, hz, SlopesForSeats(kDefaultSeats));
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  picture.target.assign(n, nan);
  picture.lower.assign(n, nan);
  picture.upper.assign(n, nan);
  if (!reference.empty() && m_channel >= 0 && m_channel != kMonitorTab) {
    double offset = 0.0;
    int counted = 0;
    for (std::size_t b = 0; b < n; ++b) {
      const double hz = bands[b].hz;
      // The target is lifted to the measured level: the mean gap over the fit range for the
      // subwoofer, and over the 500 Hz to 2 kHz bands otherwise. Reference at -30 dB against a 0
      // dB target gives an offset of -30.
      const bool inReference = sub ? (hz >= from && hz <= to) : (hz >= 490.0 && hz <= 2050.0);
      // Bands at or below -199 dB would drag the offset down and are left out.
      if (inReference && reference[b] > -199.0) {
        offset += reference[b] - targetAt(hz);
        ++counted;
      }
    }
    if (counted > 0) {
      offset /= counted;
      // The channel's tolerance for this range. At gives limits at some frequencies only;
      // elsewhere lower and upper stay NaN.
      const ToleranceBand band = BandFor(m_channel, from, to);
      for (std::size_t b = 0; b < n; ++b) {
        const double hz = bands[b].hz;
        // Outside the range, widened by 1.12 as in FinishSeat, the target stays NaN and is not
        // drawn.
        if (hz < from / 1.12 || hz > to * 1.12) continue;
        picture.target[b] = targetAt(hz) + offset;
        if (const auto limits = band.At(hz)) {
          picture.lower[b] = picture.target[b] + limits->lower;
          picture.upper[b] = picture.target[b] + limits->upper;
        }
      }
    }
  }
  // Live and target are always listed; average and after are added when they have data.
  QList<QPair<int, QString>> legend{{0, Caption(state, "实时", "live")}, {1, Caption(state, "目标与容差", "target and tolerance")}};
  if (!picture.average.empty()) legend.append({2, Caption(state, "座位平均", "seats' average")});
  if (!picture.after.empty()) legend.append({3, Caption(state, "应用后", "after")});
  m_view->Show(std::move(picture), legend);
}

void MeasureHallDialog::closeEvent(QCloseEvent* event) {
  // Abort puts the unit's test signal back and StopListening releases the input. Reopening through
  // ShowFor starts listening again.
  Abort(Caption(m_context.state, "对话框已关闭; 设备的测试信号已恢复", "The dialog closed; the unit's test signal is as it was"));
  StopListening();
  QDialog::closeEvent(event);
}

}  // namespace mzr
