/*
 * Sizes a seat's capture in whole analyser frames, takes the microphone's per-band correction off
 * a recorded spectrum, and picks out the third-octave bands whose signal stays too close to the
 * noise floor.
 */
#include "measure/SeatMeasurement.h"

#include <cmath>

#include "measure/AnalyserBands.h"

namespace mzr {

std::size_t SeatSamples(double seconds) {
  // Rounds up to whole frames; zero seconds gives no frame and is raised to one.
  const auto frames = static_cast<std::size_t>(std::ceil(seconds * kSeatSampleRate / kAnalyserPoints));
  return (frames == 0 ? 1 : frames) * kAnalyserPoints;
}

SeatLevels CalibratedLevels(const RecordSpectrum& spectrum, const MicCalibration* calibration) {
  SeatLevels levels{spectrum.thirdDb, spectrum.fineDb};
  if (calibration != nullptr) {
    const auto& thirds = ThirdOctaveBands();
    const auto& fine = TwentyFourthOctaveBands();
    // Each loop stops at the shorter of the band list and the levels, so neither is indexed past
    // its end.
    for (std::size_t b = 0; b < thirds.size() && b < levels.third.size(); ++b) levels.third[b] -= calibration->CorrectionAt(thirds[b].hz);
    for (std::size_t b = 0; b < fine.size() && b < levels.fine.size(); ++b) levels.fine[b] -= calibration->CorrectionAt(fine[b].hz);
  }
  return levels;
}

std::vector<std::size_t> LowSignalBands(const SeatLevels& signal, const SeatLevels& floor) {
  std::vector<std::size_t> low;
  for (std::size_t b = 0; b < signal.third.size() && b < floor.third.size(); ++b) {
    // Signal 45 dB over a 38 dB floor is 7 dB apart, under 10, so that band is listed.
    if (signal.third[b] - floor.third[b] < kLowSignalToNoiseDb) low.push_back(b);
  }
  return low;
}

}  // namespace mzr
