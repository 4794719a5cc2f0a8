// measure: one seat of a hall. The microphone (or a file or pipe of raw samples) is opened
// and the calibration read before the unit is touched, so a bad device or file changes
// nothing. Then: the unit's test signal is read, a noise floor taken with the generator off,
// pink noise switched onto the output, the seat captured, and the unit's own test-signal
// setting put back whatever happens (failure, SIGINT or SIGTERM, a unit that stops
// answering). The generator's writes go through the workspace's edit operation as the
// output drawer's test-signal boxes make them, quietly: no undo step, not unsaved work.

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "CtlRunner.h"
#include "measure/AnalyserBands.h"
#include "measure/FileCapture.h"
#include "measure/FramePowers.h"
#include "measure/MicCalibration.h"
#include "measure/RecordAnalysis.h"
#include "measure/SeatMeasurement.h"
#include "measure/SoundCardCapture.h"
#include "workspace/EditIntents.h"
#include "workspace/Workspace.h"

namespace mzr::ctl {
namespace {

// Every sample count here is turned into seconds by dividing by this rate.
constexpr int kSampleRate = AudioCapture::kSampleRate;

// The handler only sets this flag. Qt cannot be touched from a signal handler, so Collect's timer
// polls the flag instead; volatile sig_atomic_t makes the write safe to see outside the handler.
volatile sig_atomic_t g_cancelled = 0;
void OnCancel(int) { g_cancelled = 1; }

// SIGINT and SIGTERM cancel the capture instead of ending the process, for as long as the
// unit's generator may be on; the previous handlers come back afterwards.
class CancelSignals final {
 public:
  CancelSignals() {
    // The flag is cleared first, so a cancel from an earlier capture does not end this one at
    // once.
    g_cancelled = 0;
    struct sigaction action {};
    action.sa_handler = OnCancel;
    // The value-initialised action has no flags, and its empty mask blocks no other signal while
    // the handler runs. The previous actions are saved for the destructor.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
  }
  ~CancelSignals() {
    // Measure declares this object after the unit is read and returns through finish, so the old
    // handlers come back only after the test signal has been put back.
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
  }
  // Copies are refused so the saved handlers are put back only once.
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

 private:
  struct sigaction m_oldInt {};
  struct sigaction m_oldTerm {};
};

// Waits for skip samples to pass, then keeps count; the reason when it cannot.
std::optional<QString> Collect(AudioCapture& capture, std::size_t skip, std::size_t count, std::vector<float>& out) {
  // Samples come in blocks. Within a block the first skip samples are dropped, then up to count
  // are kept, and anything past count is thrown away. The loop ends when out is full, or when a
  // failure, the end of the source, a cancel or the time limit leaves a reason.
  out.clear();
  out.reserve(count);
  std::optional<QString> problem;
  QEventLoop loop;
  std::size_t skipped = 0;
  const auto arrived = QObject::connect(&capture, &AudioCapture::samplesArrived, &loop, [&](const QList<float>& samples) {
    for (const float s : samples) {
      if (skipped < skip) {
        ++skipped;
      } else if (out.size() < count) {
        out.push_back(s);
      }
    }
    if (out.size() >= count) loop.quit();
  });
  QObject::connect(&capture, &AudioCapture::failed, &loop, [&](const QString& why) {
    problem = why;
    loop.quit();
  });
  QObject::connect(&capture, &AudioCapture::ended, &loop, [&] {
    problem = QStringLiteral("%1 ended after %2 of the %3 samples needed").arg(capture.description()).arg(out.size()).arg(count);
    loop.quit();
  });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (g_cancelled != 0) {
      problem = QStringLiteral("cancelled");
      loop.quit();
    }
  });
  // The flag is checked every 50 ms, so a cancel ends the wait within about that time.
  watch.start(50);
  // Twice the real time and ten seconds more: a source that delivers nothing is not waited
  // for without end.
  const auto limitMs = static_cast<int>(2000.0 * static_cast<double>(skip + count) / kSampleRate) + 10000;
  QTimer::singleShot(limitMs, &loop, [&] {
    problem = QStringLiteral("%1 delivered %2 of %3 samples in %4 s").arg(capture.description()).arg(out.size()).arg(count).arg(limitMs / 1000);
    loop.quit();
  });
  // The loop runs only when something is still to come; with count 0 it returns at once with no
  // problem. The connections and the single shot use loop as their context, so they end with it.
  if (out.size() < count && !problem) loop.exec();
  // Blocks arriving after this point no longer add to out.
  QObject::disconnect(arrived);
  return problem;
}

// Rounds to two decimals, e.g. -12.3456 becomes -12.35.
double Rounded(double db) { return std::round(db * 100.0) / 100.0; }

QString BandName(double hz) {
  // Examples: 1000 gives "1 kHz", 1250 gives "1.25 kHz", and 800 gives "800 Hz".
  return hz >= 1000.0 ? QStringLiteral("%1 kHz").arg(hz / 1000.0) : QStringLiteral("%1 Hz").arg(hz);
}

}  // namespace

CtlResult CtlRunner::Measure() {
  // Listing devices needs no unit, port lock or session. With no inputs the text form says so on
  // err and still returns Ok.
  if (m_args.listDevices) {
    QString error;
    const QList<CaptureDevice> devices = SoundCardCapture::Devices(&error);
    if (!error.isEmpty()) return CtlResult::Fail(ExitCode::fileError, error);
    if (m_args.json) {
      QJsonArray list;
      for (const CaptureDevice& d : devices) {
        list.append(QJsonObject{{QStringLiteral("id"), d.id}, {QStringLiteral("description"), d.description},
                                {QStringLiteral("default"), d.isDefault}});
      }
      m_out << QJsonDocument(QJsonObject{{QStringLiteral("devices"), list}}).toJson(QJsonDocument::Indented);
    } else {
      if (devices.isEmpty()) m_err << "no audio inputs\n";
      for (const CaptureDevice& d : devices) {
        m_out << d.id << '\t' << d.description << (d.isDefault ? QStringLiteral("\t(default)") : QString()) << '\n';
      }
    }
    return CtlResult::Ok();
  }

  // The unit's text and the channel are used unchecked, so the parser must supply both for
  // measure.
  const QString unit = m_args.operands.at(0);
  const int channel = *m_args.channel;
  const double seconds = m_args.seconds.value_or(kDefaultSeatSeconds);
  // Whole frames of the analyser: a generator's noise that repeats every frame is then read
  // over whole repeats.
  const std::size_t signalSamples = SeatSamples(seconds);

  // Everything that can be refused is refused before the unit is touched.
  std::optional<MicCalibration> calibration;
  if (!m_args.calibration.isEmpty()) {
    // The result holds either the calibration or a message as a std::string; a message refuses the
    // command before any device opens.
    auto read = ReadCalibrationFile(std::filesystem::path(QFile::encodeName(m_args.calibration).toStdString()), m_args.calibration.toStdString());
    if (auto* problem = std::get_if<std::string>(&read)) {
      return CtlResult::Fail(ExitCode::fileError, QString::fromStdString(*problem));
    }
    calibration = std::get<MicCalibration>(std::move(read));
  }
  std::unique_ptr<AudioCapture> capture;
  // "file:" is five characters, so "file:/tmp/seat.raw" reads /tmp/seat.raw. Any other text, empty
  // included, is given to the sound card capture.
  if (m_args.device.startsWith(QLatin1String("file:"))) {
    capture = std::make_unique<FileCapture>(m_args.device.mid(5));
  } else {
    capture = std::make_unique<SoundCardCapture>(m_args.device);
  }
  // The capture starts before the session, so an input that will not open fails before any lock is
  // taken or anything is sent.
  if (const auto problem = capture->Start()) return CtlResult::Fail(ExitCode::fileError, *problem);

  UnitSession* session = nullptr;
  if (auto opened = Session(&session); opened.code != ExitCode::ok) return opened;
  ParameterImage before;
  // The test signal's mask and type are read from the unit here so they can be written back at the
  // end.
  if (auto read = session->ReadImage(unit, &before); read.code != ExitCode::ok) return read;
  const std::uint8_t oldMask = before.testSignalMask();
  const std::uint8_t oldType = before.testSignalType();

  const CancelSignals cancelSignals;
  // Carry sends the workspace's edit for this unit; what names the step in its messages.
  const auto setGenerator = [&](std::uint8_t mask, std::uint8_t type, const QString& what) {
    return session->Carry(unit, session->workspace().intents().SetTestSignalForMeasurement(mask, type), what);
  };
  // Set before each generator write, so a write that reports failure is still followed by an
  // attempt to put the old setting back.
  bool changed = false;
  // Puts the unit's test signal back; adds what went wrong doing so to a failure.
  const auto finish = [&](CtlResult result) {
    if (!changed) return result;
    const CtlResult restored = setGenerator(oldMask, oldType, QStringLiteral("the test signal put back"));
    if (restored.code != ExitCode::ok) {
      if (result.code == ExitCode::ok) return CtlResult::Fail(restored.code, restored.error + QStringLiteral("; the generator may still be on"));
      // A unit that stopped answering is what the caller has to see to first.
      result.code = restored.code;
      result.error += QStringLiteral("; and the test signal could not be put back: ") + restored.error;
    }
    return result;
  };
  const auto captureFailure = [&](const QString& why) {
    // A cancel exits with noAnswerOrDiffer and any other capture problem with fileError; finish
    // adds a note if the test signal could not be put back.
    return finish(CtlResult::Fail(why == QLatin1String("cancelled") ? ExitCode::noAnswerOrDiffer : ExitCode::fileError,
                                  why == QLatin1String("cancelled") ? QStringLiteral("cancelled; the unit's test signal is as it was")
                                                                    : why));
  };

  // The settle samples are dropped after each generator change, before the noise floor and before
  // the signal.
  const auto settle = kSettleSamples;
  // A generator that is already off is not written, and changed stays false, so a failure during
  // the noise floor sends nothing to the unit.
  if (oldMask != 0) {
    changed = true;
    if (auto off = setGenerator(0, oldType, QStringLiteral("the generator off")); off.code != ExitCode::ok) return finish(off);
  }
  m_err << QStringLiteral("noise floor: %1 s with the generator off\n").arg(double(kNoiseFloorSamples) / kSampleRate, 0, 'f', 1);
  m_err.flush();
  std::vector<float> noise;
  if (const auto problem = Collect(*capture, settle, kNoiseFloorSamples, noise)) return captureFailure(*problem);

  changed = true;
  // One bit per output: channel 2 gives a mask of 1 << 2 = 4, so only that output carries the
  // signal.
  if (auto on = setGenerator(static_cast<std::uint8_t>(1u << channel), 0, QStringLiteral("pink noise on output %1").arg(channel));
      on.code != ExitCode::ok) {
    return finish(on);
  }
  m_err << QStringLiteral("pink noise on channel %1: capturing %2 s\n").arg(channel).arg(double(signalSamples) / kSampleRate, 0, 'f', 1);
  m_err.flush();
  std::vector<float> signal;
  // The account of clipping and drop-outs covers what is measured.
  capture->ResetStats();
  if (const auto problem = Collect(*capture, settle, signalSamples, signal)) return captureFailure(*problem);
  // The counts are read before Stop and before the test signal is put back.
  const CaptureStats stats = capture->stats();
  // The unit's setting is put back as soon as the capture ends, before analysis and file writing,
  // so later failures no longer involve the unit.
  if (auto done = finish(CtlResult::Ok()); done.code != ExitCode::ok) return done;
  changed = false;
  capture->Stop();

  const auto noiseSpectrum = AnalyseRecord(noise);
  const auto signalSpectrum = AnalyseRecord(signal);
  const MicCalibration* cal = calibration ? &*calibration : nullptr;
  // With no --calibration, cal is null and the levels are uncalibrated; the noise and signal
  // spectra use the same calibration, so their difference stays comparable.
  const SeatLevels noiseLevels = CalibratedLevels(std::get<RecordSpectrum>(noiseSpectrum), cal);
  const SeatLevels levels = CalibratedLevels(std::get<RecordSpectrum>(signalSpectrum), cal);
  const auto& thirds = ThirdOctaveBands();
  const auto& fine = TwentyFourthOctaveBands();

  // The measurement file: the text export that align reads, at 1/24 octave.
  QSaveFile file(m_args.outPath);
  // A file that could not be opened also fails at commit, so both cases reach the error below, and
  // an earlier file at that path is kept.
  if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    QTextStream text(&file);
    text << QStringLiteral("* mzr4700ctl measure: unit %1, output %2, %3, %4 s, calibration %5\n")
                .arg(unit)
                .arg(channel)
                .arg(capture->description())
                .arg(double(signalSamples) / kSampleRate, 0, 'f', 2)
                .arg(cal != nullptr ? QString::fromStdString(cal->name) : QStringLiteral("none"));
    text << "* Freq(Hz) SPL(dB re full scale, 1/24 octave on the 1/3-octave scale)\n";
    for (std::size_t b = 0; b < fine.size(); ++b) {
      // One line per 1/24-octave band: centre frequency to three decimals and level to three.
      text << QString::number(fine[b].hz, 'f', 3) << ' ' << QString::number(levels.fine[b], 'f', 3) << '\n';
    }
  }
  if (!file.commit()) {
    return CtlResult::Fail(ExitCode::fileError, QStringLiteral("%1: cannot write the measurement (%2)").arg(m_args.outPath, file.errorString()));
  }

  QJsonArray bands, floorBands, snrBands, lowBands;
  for (std::size_t b = 0; b < thirds.size(); ++b) {
    // Example: a level of -20.0 dB over a floor of -35.5 dB gives 15.5 dB; a band below
    // kLowSignalToNoiseDb is listed and also warned on err.
    const double snr = levels.third[b] - noiseLevels.third[b];
    bands.append(QJsonObject{{QStringLiteral("hz"), thirds[b].nominal}, {QStringLiteral("db"), Rounded(levels.third[b])}});
    floorBands.append(QJsonObject{{QStringLiteral("hz"), thirds[b].nominal}, {QStringLiteral("db"), Rounded(noiseLevels.third[b])}});
    snrBands.append(QJsonObject{{QStringLiteral("hz"), thirds[b].nominal}, {QStringLiteral("db"), Rounded(snr)}});
    if (snr < kLowSignalToNoiseDb) {
      lowBands.append(thirds[b].nominal);
      m_err << QStringLiteral("warning: the %1 band is only %2 dB above the noise floor\n").arg(BandName(thirds[b].nominal)).arg(snr, 0, 'f', 1);
    }
  }
  // These warnings come after the file is written, so a clipped or broken capture is still saved
  // and still returns Ok.
  if (stats.clippedSamples > 0) {
    m_err << QStringLiteral("warning: the input clipped (%1 samples at full scale): turn the microphone's gain down\n").arg(stats.clippedSamples);
  }
  if (stats.dropOuts > 0) {
    m_err << QStringLiteral("warning: %1 drop-out(s), %2 samples lost: the measurement may be wrong\n").arg(stats.dropOuts).arg(stats.missingFrames);
  }

  if (m_args.json) {
    QJsonObject calibrationJson;
    if (cal != nullptr) {
      calibrationJson.insert(QStringLiteral("file"), QString::fromStdString(cal->name));
      calibrationJson.insert(QStringLiteral("header"), QString::fromStdString(cal->header));
      if (cal->sensitivityDb) calibrationJson.insert(QStringLiteral("sensitivityDb"), *cal->sensitivityDb);
      if (cal->sensitivityHz) calibrationJson.insert(QStringLiteral("sensitivityHz"), *cal->sensitivityHz);
      if (!cal->serial.empty()) calibrationJson.insert(QStringLiteral("serial"), QString::fromStdString(cal->serial));
      calibrationJson.insert(QStringLiteral("points"), static_cast<int>(cal->hz.size()));
    }
    const QJsonObject json{
        {QStringLiteral("unit"), unit},
        {QStringLiteral("channel"), channel},
        {QStringLiteral("device"), capture->description()},
        {QStringLiteral("seconds"), double(signalSamples) / kSampleRate},
        {QStringLiteral("out"), m_args.outPath},
        {QStringLiteral("levels"), QStringLiteral("dB re full-scale sine, 1/3 octave")},
        {QStringLiteral("bands"), bands},
        {QStringLiteral("noiseFloor"), floorBands},
        {QStringLiteral("signalToNoise"), snrBands},
        {QStringLiteral("lowSignalToNoise"), lowBands},
        {QStringLiteral("clipping"), QJsonObject{{QStringLiteral("clipped"), stats.clippedSamples > 0},
                                                 {QStringLiteral("samples"), stats.clippedSamples},
                                                 {QStringLiteral("peakDb"), Rounded(MeanSquareToDb(0.5 * double(stats.peak) * double(stats.peak)))}}},
        {QStringLiteral("dropOuts"), QJsonObject{{QStringLiteral("count"), stats.dropOuts}, {QStringLiteral("missingSamples"), stats.missingFrames}}},
        {QStringLiteral("calibration"), cal != nullptr ? QJsonValue(calibrationJson) : QJsonValue()},
    };
    m_out << QJsonDocument(json).toJson(QJsonDocument::Indented);
  } else {
    m_out << QStringLiteral("%1 output %2, %3, %4 s\n").arg(unit).arg(channel).arg(capture->description()).arg(double(signalSamples) / kSampleRate, 0, 'f', 1);
    m_out << "band        level   noise     s/n\n";
    for (std::size_t b = 0; b < thirds.size(); ++b) {
      // The band name is left-aligned in 9 characters, and the level, floor and difference are
      // right-aligned in 8, 7 and 7 with one decimal.
      m_out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(BandName(thirds[b].nominal), -9)
                   .arg(levels.third[b], 8, 'f', 1)
                   .arg(noiseLevels.third[b], 7, 'f', 1)
                   .arg(levels.third[b] - noiseLevels.third[b], 7, 'f', 1);
    }
    m_out << QStringLiteral("written to %1\n").arg(m_args.outPath);
  }
  return CtlResult::Ok();
}

}  // namespace mzr::ctl
