#pragma once
// One seat of a hall as the companion's measure command and the window's Measure Hall dialog
// both take it: a noise floor with the generator off, then the unit's pink noise captured
// over whole analyser frames after the room and the sound server's buffers settled; the
// levels corrected by the microphone's calibration; a warning for each band whose signal is
// less than kLowSignalToNoiseDb above the floor.

#include <cstddef>
#include <vector>

#include "measure/FramePowers.h"
#include "measure/MicCalibration.h"
#include "measure/RecordAnalysis.h"

namespace mzr {

inline constexpr int kSeatSampleRate = 48000;
inline constexpr std::size_t kSettleSamples = kSeatSampleRate;        // 1 s
inline constexpr std::size_t kNoiseFloorSamples = 2 * kAnalyserPoints;  // 2.7 s
inline constexpr double kDefaultSeatSeconds = 10.0;
inline constexpr double kLowSignalToNoiseDb = 10.0;

// Whole frames of the analyser covering at least seconds: a generator's noise that repeats
// every frame is then read over whole repeats.
std::size_t SeatSamples(double seconds);

struct SeatLevels {
  std::vector<double> third;  // ThirdOctaveBands(), dB re full-scale sine
  std::vector<double> fine;   // TwentyFourthOctaveBands(), on the third-octave scale
};

// The spectrum with the microphone's own deviation taken off (calibration may be null).
SeatLevels CalibratedLevels(const RecordSpectrum& spectrum, const MicCalibration* calibration);

// The third-octave bands (indices into ThirdOctaveBands()) less than kLowSignalToNoiseDb
// above the floor.
std::vector<std::size_t> LowSignalBands(const SeatLevels& signal, const SeatLevels& floor);

}  // namespace mzr
