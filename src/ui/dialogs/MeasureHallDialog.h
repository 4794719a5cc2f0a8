#pragma once
// The hall measured from the program (EQ menu > Measure Hall...) for the current channel tab:
// the microphone (an input the system lists, its default first) and its calibration file, a
// live 1/3-octave analyser (fast or slow) with the target and its tolerance drawn at the
// measured level, an input meter in dBFS with a clipping warning. "Measure seat k" takes a
// noise floor with the generator off before the first seat, then switches the unit's pink
// noise onto the channel's output, lets the room settle and captures the chosen seconds; the
// unit's own test signal comes back when the capture ends, fails or is cancelled, when the
// dialog closes and when the unit stops answering. The generator's writes are transient
// (neither an undo step nor unsaved work). The seats can be taken again or deleted; "Fit and
// Apply..." hands their power average to the alignment dialog (target, rules, Apply as one
// undo step, report); after its Apply, "Measure Again" takes the seats once more and judges
// the result: before, predicted and measured after, PASS or FAIL against the tolerance.

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "align/EqualizerFit.h"
#include "measure/AudioCapture.h"
#include "measure/LiveAnalyser.h"
#include "measure/MicCalibration.h"
#include "measure/SeatMeasurement.h"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace mzr {

struct UiContext;
class AlignmentDialog;
class AnalyserView;
class InputMeter;

class MeasureHallDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MeasureHallDialog)

 public:
  // Makes the source of samples for the device chosen (its id; empty: the system's default
  // input). The dialog owns what it returns.
  using CaptureFactory = std::function<AudioCapture*(const QString& device)>;
  using OpenPath = std::function<QString()>;
  using AlignmentProvider = std::function<AlignmentDialog*()>;

  struct Seat {
    QString name;
    SeatLevels levels;
    CaptureStats stats;
    double seconds = 0.0;
    double leastSignalToNoiseDb = 0.0;  // over the fit range's bands
    QStringList lowBands;               // the bands less than 10 dB above the floor
    bool after = false;                 // taken after the Apply (Measure Again)
  };

  MeasureHallDialog(UiContext& context, QWidget* parent);
  ~MeasureHallDialog() override;

  // A source other than the sound cards (a file or pipe of samples, for tests and
  // demonstrations); the device list then shows it alone. Set before ShowFor.
  void setCaptureFactory(CaptureFactory factory, const QString& label);
  void setOpenPath(OpenPath provider) { m_openPath = std::move(provider); }
  // Where the fit is done: the window's alignment dialog.
  void setAlignmentProvider(AlignmentProvider provider) { m_alignment = std::move(provider); }

  // Opens the dialog modeless for channel (0..6), or raises it; another channel starts
  // without seats. The input starts listening.
  void ShowFor(int channel);
  void ApplyLanguage();

  // The buttons' work.
  void LoadCalibration(const QString& path);
  void MeasureSeat();                 // the next seat (after the Apply: the next seat again)
  void RetakeSeat(int index);
  void DeleteSeat(int index);
  void Cancel();                      // a running capture, the generator put back
  void FitAndApply();                 // the seats' average into the alignment dialog
  void MeasureAgain();

  int channel() const { return m_channel; }
  bool measuring() const { return m_phase != Phase::idle; }
  const std::vector<Seat>& seats() const { return m_seats; }
  const std::optional<SeatLevels>& noiseFloor() const { return m_noiseFloor; }
  const std::optional<MicCalibration>& calibration() const { return m_calibration; }
  const std::optional<FitResult>& appliedFit() const { return m_applied; }
  // The verdict of the measurement after the Apply, when there is one.
  std::optional<bool> verdictPassed() const { return m_verdictPassed; }
  std::optional<double> measuredAfterRmsDb() const { return m_measuredAfterRms; }
  std::optional<double> predictedRmsDb() const { return m_predictedRms; }
  QString statusText() const { return m_status; }
  QString warningText() const;
  std::vector<double> liveLevels() const;
  QComboBox* deviceBox() const { return m_device; }
  QSpinBox* secondsBox() const { return m_seconds; }
  QPushButton* measureButton() const { return m_measure; }
  QPushButton* fitButton() const { return m_fit; }
  QPushButton* againButton() const { return m_again; }
  QListWidget* seatList() const { return m_seatList; }
  QProgressBar* progress() const { return m_progress; }

 signals:
  // The unit's test signal was switched or put back: the window shows it.
  void generatorChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class Phase { idle, noiseFloor, signal };

  void StartListening();
  void StopListening();
  void OnSamples(const QList<float>& samples);
  void OnCaptureProblem(const QString& why);
  void StartSeat(int retakeIndex, bool after);
  void StartSignal();
  void FinishSeat();
  // Ends a running capture with why as the status; the generator put back.
  void Abort(const QString& why);
  void SetGenerator(std::uint8_t mask, std::uint8_t type);
  void RestoreGenerator();
  void OnAlignmentApplied();
  void Judge();
  void ShowSeats();
  void ShowStatus(const QString& text, bool error);
  void UpdateButtons();
  void UpdateView();
  QString SeatName(const Seat& seat, int number) const;
  bool subwoofer() const;

  UiContext& m_context;
  CaptureFactory m_factory;
  QString m_factoryLabel;
  OpenPath m_openPath;
  AlignmentProvider m_alignment;
  int m_channel = -1;

  std::unique_ptr<AudioCapture> m_capture;
  LiveAnalyser m_analyser;
  float m_blockPeak = 0.0f;
  QElapsedTimer m_lastClip;
  std::optional<MicCalibration> m_calibration;

  Phase m_phase = Phase::idle;
  int m_retake = -1;
  bool m_jobAfter = false;
  std::size_t m_skip = 0;
  std::size_t m_need = 0;
  std::vector<float> m_collected;
  bool m_generatorChanged = false;
  std::uint8_t m_oldMask = 0;
  std::uint8_t m_oldType = 0;

  std::optional<SeatLevels> m_noiseFloor;
  std::vector<Seat> m_seats;
  bool m_fedAlignment = false;
  std::optional<FitResult> m_applied;
  std::optional<bool> m_verdictPassed;
  std::optional<double> m_measuredAfterRms;
  std::optional<double> m_predictedRms;
  QString m_status;
  bool m_statusIsError = false;

  QLabel* m_deviceLabel = nullptr;
  QComboBox* m_device = nullptr;
  QLabel* m_calibrationLabel = nullptr;
  QPushButton* m_loadCalibration = nullptr;
  QLabel* m_calibrationName = nullptr;
  QComboBox* m_speed = nullptr;
  AnalyserView* m_view = nullptr;
  QLabel* m_meterLabel = nullptr;
  InputMeter* m_meter = nullptr;
  QLabel* m_clipWarning = nullptr;
  QLabel* m_secondsLabel = nullptr;
  QSpinBox* m_seconds = nullptr;
  QPushButton* m_measure = nullptr;
  QPushButton* m_cancel = nullptr;
  QProgressBar* m_progress = nullptr;
  QListWidget* m_seatList = nullptr;
  QPushButton* m_retakeButton = nullptr;
  QPushButton* m_deleteButton = nullptr;
  QLabel* m_warnings = nullptr;
  QLabel* m_statusLabel = nullptr;
  QPushButton* m_fit = nullptr;
  QPushButton* m_again = nullptr;
  QPushButton* m_close = nullptr;
};

}  // namespace mzr
