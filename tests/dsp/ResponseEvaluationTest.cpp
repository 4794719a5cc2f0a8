/*
 * Tests how filter cascades are turned into a frequency response on a fixed logarithmic grid and
 * then mapped to pixel rows. The tests cover grid placement and the row scale, and check that flat
 * channels sit exactly on their zero line. They also require the fast evaluation to match the
 * plain one on random and extreme cascades, and a ResponseCache reused across steps to give
 * bit-identical curves. Each case designs a channel into a SectionStore with DesignChannel, takes
 * its first n sections, and evaluates them against the row from ZeroLineRow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "dsp/FilterDesign.h"
#include "dsp/ResponseEvaluation.h"

namespace mzr {
namespace {

// The first point lies 0.06 decades below 20 Hz at column 6, and each later point advances two
// columns. Ending at column 634 therefore means (634 - 6) / 2 + 1 = 315 points, the last being the
// first one past kGridStopHz.
TEST(ResponseEvaluation, GridRunsFromBelow20HzToTheFirstPointPast24kHz) {
  const ResponseGrid grid;
  // An empty cascade is enough here, because only the frequencies and columns are checked.
  const ResponseCurve curve = EvaluateResponse(grid, {}, 97);
  EXPECT_DOUBLE_EQ(curve.front().hz, 20.0 * std::pow(10.0, -0.06));
  EXPECT_EQ(curve.front().column, 6);
  EXPECT_LE(curve[kGridPoints - 2].hz, kGridStopHz);
  EXPECT_GT(curve.back().hz, kGridStopHz);
  EXPECT_NEAR(curve.back().hz, 24045.3, 0.05);
  EXPECT_EQ(curve.back().column, 634);
  for (int n = 1; n < kGridPoints; ++n) {
    const auto k = static_cast<std::size_t>(n);
    // Exact equality, not a tolerance: the grid must be built by repeated multiplication, so that
    // both evaluations share the very same doubles.
    ASSERT_EQ(curve[k].hz, curve[k - 1].hz * kGridRatio);  // the same iterated doubles
    ASSERT_EQ(curve[k].column, curve[k - 1].column + 2);
  }
}

// Rows follow the printed labels: 48 pixels per 5 dB, truncated toward zero.
TEST(ResponseEvaluation, PixelRowsFollowTheLabelScale) {
  struct Case {
    int y0;
    double gainDb;
    int row;
  };
  // The row is y0 - 9.6 * gain, truncated as a whole. For example, 0.01 dB gives 96.904, so row
  // 96; -0.01 dB gives 97.096, so row 97. Huge gains clamp to ±100000, and NaN falls on y0.
  const std::vector<Case> cases = {
      {97, 0.0, 97},   {97, 5.0, 49},   {97, 10.0, 1},    {97, -5.0, 145},  {97, -10.0, 193},
      {97, 2.5, 73},   {97, 6.0, 39},   {97, 0.01, 96},   {97, -0.01, 97},  {47, 5.0, -1},
      {47, -15.0, 191}, {47, 3.0, 18},  {47, 10.0, -49},  {97, -1e9, 100000},
      {97, 1e9, -100000}, {47, std::nan(""), 47},
  };
  for (const Case& c : cases) {
    // The first two arguments are held fixed, so only gain and y0 vary.
    const CurvePoint p = MapCurvePoint(0, 20.0, c.gainDb, c.y0);
    EXPECT_EQ(p.row, c.row) << "y0 " << c.y0 << " gain " << c.gainDb;
  }
}

// Both an all-zero image and the new-project defaults must give exactly 0 dB at every point, in
// both evaluation paths.
TEST(ResponseEvaluation, FlatChannelsLieOnTheirZeroLine) {
  ParameterImage zero;
  ParameterImage defaults;
  defaults.ApplyNewProjectDefaults();
  const ResponseGrid grid;
  for (const ParameterImage* image : {&zero, &defaults}) {
    for (int ch = 0; ch <= 5; ++ch) {
      SectionStore store;
      const int n = DesignChannel(store, *image, ch);
      // DesignChannel still runs first, so designing the subwoofer is exercised even though its
      // curve is skipped.
      if (ch == kSubwooferChannel && image == &defaults) continue;  // defaults shape the sub
      const int y0 = ZeroLineRow(ch);
      // Channel 5 draws around row 47, and every other channel around row 97.
      EXPECT_EQ(y0, ch == 5 ? 47 : 97);
      for (const ResponseCurve& curve : {EvaluateResponse(grid, store.First(n), y0),
                                          EvaluateResponsePlain(store.First(n), y0)}) {
        for (const CurvePoint& p : curve) {
          // An exact 0.0 is required: flat sections must not leave rounding residue.
          ASSERT_EQ(p.gainDb, 0.0) << "channel " << ch << " at " << p.hz << " Hz";
          ASSERT_EQ(p.row, y0);
        }
      }
    }
  }
}

// Images with every editable value drawn at random, and some values no slider can reach.
ParameterImage RandomImage(std::mt19937& rng, bool wild) {
  ParameterImage image;
  // Normal images stay within ±60, while wild ones use the whole int8 range. The other ranges
  // widen the same way.
  std::uniform_int_distribution<int> gain(wild ? -128 : -60, wild ? 127 : 60);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> bass(0, 10);
  std::uniform_int_distribution<int> treble(0, 9);
  std::uniform_int_distribution<int> subFreq(wild ? 0 : 20, wild ? 65535 : 120);
  std::uniform_int_distribution<int> subQ(0, wild ? 255 : 38);
  std::uniform_int_distribution<int> slope(0, wild ? 255 : 4);
  std::uniform_int_distribution<int> subGain(wild ? -128 : -120, wild ? 127 : 30);
  // Only channels 0 to 4 get graphic EQ and tone settings. The subwoofer gets two parametric
  // sections and the low-pass slope and frequency.
  for (int ch = 0; ch < 5; ++ch) {
    for (int band = 0; band < kGeqBands; ++band) {
      image.setGeqGain(ch, band, static_cast<std::int8_t>(gain(rng)));
    }
    image.setToneControl(ch, {static_cast<std::int8_t>(gain(rng)),
                              static_cast<std::uint8_t>(wild ? anyByte(rng) : bass(rng)),
                              static_cast<std::int8_t>(gain(rng)),
                              static_cast<std::uint8_t>(wild ? anyByte(rng) : treble(rng))});
  }
  for (int k = 0; k < 2; ++k) {
    image.setSubPeq(k, {static_cast<std::uint16_t>(subFreq(rng)),
                        static_cast<std::int8_t>(subGain(rng)),
                        static_cast<std::uint8_t>(subQ(rng))});
  }
  image.setSubLpfSlope(static_cast<std::uint8_t>(slope(rng)));
  image.setSubLpfFreq(static_cast<std::uint8_t>(wild ? anyByte(rng) : bass(rng)));
  return image;
}

// The fast evaluation may reorder the arithmetic but must land on the same pixels.
TEST(ResponseEvaluation, FastEvaluationMatchesThePlainOneToDoublePrecision) {
  // A fixed seed makes every run draw the same images, so a failing trial number can be replayed.
  std::mt19937 rng(20261210);
  const ResponseGrid grid;
  double worst = 0.0;
  for (int trial = 0; trial < 400; ++trial) {
    // Every fourth trial uses a wild image.
    const bool wild = trial % 4 == 3;
    const ParameterImage image = RandomImage(rng, wild);
    for (int ch = 0; ch <= 5; ++ch) {
      SectionStore store;
      const int n = DesignChannel(store, image, ch);
      const ResponseCurve fast = EvaluateResponse(grid, store.First(n), ZeroLineRow(ch));
      const ResponseCurve plain = EvaluateResponsePlain(store.First(n), ZeroLineRow(ch));
      for (std::size_t k = 0; k < fast.size(); ++k) {
        ASSERT_TRUE(std::isfinite(fast[k].gainDb));
        ASSERT_EQ(fast[k].hz, plain[k].hz);
        const double diff = std::abs(fast[k].gainDb - plain[k].gainDb);
        // The tolerance is relative, with a floor of 1 dB. At -300 dB the allowed gap is 3e-7 dB,
        // and below ±1 dB it is 1e-9 dB.
        worst = std::max(worst, diff / std::max(1.0, std::abs(plain[k].gainDb)));
        ASSERT_LE(diff, 1e-9 * std::max(1.0, std::abs(plain[k].gainDb)))
            << "trial " << trial << " channel " << ch << " point " << k;
        // Rows must match exactly, since a tiny gap at a truncation boundary would still move a
        // pixel.
        ASSERT_EQ(fast[k].row, plain[k].row) << "trial " << trial << " channel " << ch
                                             << " point " << k;
        ASSERT_EQ(fast[k].column, plain[k].column);
      }
    }
  }
  // The worst ratio is recorded on the test and printed, so the margin under 1e-9 stays visible.
  RecordProperty("worst_relative_difference", std::to_string(worst));
  std::printf("worst relative difference fast vs plain: %.3g\n", worst);
}

// Far more attenuation than any channel can have: the products of squared magnitudes leave
// the double range at the top of the grid, where the sum is taken section by section.
TEST(ResponseEvaluation, ExtremeCascadesStayFiniteAndAgree) {
  const ResponseGrid grid;
  struct Case {
    Biquad section;
    int copies;
  };
  const std::vector<Case> cases = {
      {DesignLowPass(63.0, kSubLowPassQ), 29},
      {DesignPeak(40.0, 4.32, 127), 29},
      {DesignPeak(40.0, 4.32, -128), 29},
      {DesignPeak(1000.0, 0.0, 60), 1},  // a tangent of infinity: designed flat
  };
  for (const Case& c : cases) {
    // Builds a cascade of identical copies of the case's section.
    const std::vector<Biquad> sections(static_cast<std::size_t>(c.copies), c.section);
    const ResponseCurve fast = EvaluateResponse(grid, sections, 97);
    const ResponseCurve plain = EvaluateResponsePlain(sections, 97);
    for (std::size_t k = 0; k < fast.size(); ++k) {
      ASSERT_TRUE(std::isfinite(fast[k].gainDb) && std::isfinite(plain[k].gainDb));
      ASSERT_NEAR(fast[k].gainDb, plain[k].gainDb, 1e-9 * std::max(1.0, std::abs(plain[k].gainDb)));
      ASSERT_EQ(fast[k].row, plain[k].row);
      // Even at thousands of dB, rows stay within the clamp seen in the row-scale test.
      ASSERT_LE(std::abs(fast[k].row), 100000);
    }
  }
  // Proves the low-pass cascade really is extreme: it falls below -2800 dB at the top of the grid.
  EXPECT_LT(EvaluateResponse(grid, std::vector<Biquad>(29, cases[0].section), 97).back().gainDb,
            -2800.0);
  // The degenerate peak must equal kFlatSection exactly, not just be near it.
  EXPECT_EQ(DesignPeak(1000.0, 0.0, 60), kFlatSection);
}


// The kept evaluation of a band step lands on the same doubles as a fresh one, whatever
// changed since the last: one band in any group, a shelf, the channel (another count of
// sections), the zero line, a section outside the product's window, or nothing at all.
TEST(ResponseEvaluation, KeptEvaluationGivesTheSameCurveAsAFreshOne) {
  ParameterImage image;
  image.ApplyNewProjectDefaults();
  // Spreads channel 0's bands over -60 to 60. Band 1 gets 37 - 60 = -23, and band 4 gets 148 % 121
  // - 60 = -33.
  for (int band = 0; band < kGeqBands; ++band) image.setGeqGain(0, band, static_cast<std::int8_t>((band * 37) % 121 - 60));
  struct Step {
    const char* what;
    int channel;
    // Changes build on each other, because the image persists across steps.
    void (*change)(ParameterImage&);
    std::vector<Biquad> (*sections)(const SectionStore&, int n);  // null: the channel's own
  };
  const auto own = [](const SectionStore& store, int n) { return std::vector<Biquad>(store.First(n).begin(), store.First(n).end()); };
  const std::vector<Step> steps = {
      {"first evaluation", 0, [](ParameterImage&) {}, nullptr},
      {"nothing changed", 0, [](ParameterImage&) {}, nullptr},
      {"band 0 (first group)", 0, [](ParameterImage& i) { i.setGeqGain(0, 0, 45); }, nullptr},
      {"band 14 (second group)", 0, [](ParameterImage& i) { i.setGeqGain(0, 14, -61); }, nullptr},
      {"band 14 back one step", 0, [](ParameterImage& i) { i.setGeqGain(0, 14, -60); }, nullptr},
      {"band 26 (last full group)", 0, [](ParameterImage& i) { i.setGeqGain(0, 26, 12); }, nullptr},
      {"bass shelf (short last group)", 0, [](ParameterImage& i) { i.setToneControl(0, {-40, 4, 35, 6}); }, nullptr},
      {"to the subwoofer's six sections", 5, [](ParameterImage& i) { i.setSubPeq(0, {45, 30, 4}); }, nullptr},
      {"subwoofer low-pass", 5, [](ParameterImage& i) { i.setSubLpfSlope(4); }, nullptr},
      {"back to the left channel", 0, [](ParameterImage&) {}, nullptr},
      {"another zero line, same sections", 5, [](ParameterImage&) {}, +[](const SectionStore& store, int) {
         return std::vector<Biquad>(store.First(29).begin(), store.First(29).end()); }},
      {"a cascade out of the product's window", 0, [](ParameterImage&) {}, +[](const SectionStore&, int) {
         return std::vector<Biquad>(29, DesignLowPass(63.0, kSubLowPassQ)); }},
      {"and back", 0, [](ParameterImage&) {}, nullptr},
  };
  const ResponseGrid grid;
  ResponseCache kept;
  SectionStore store;
  // Records which channel the store currently holds, with -1 meaning none yet.
  int designed = -1;
  for (const Step& step : steps) {
    step.change(image);
    // A step with its own sections reuses the store when it already holds channel 0. For "another
    // zero line", this keeps the previous sections while y0 switches to channel 5's row.
    if (step.sections == nullptr || designed != 0) {
      DesignChannel(store, image, step.sections ? 0 : step.channel);
      designed = step.sections ? 0 : step.channel;
    }
    // Steps with their own sections always take 29 of them, whatever the channel.
    const std::vector<Biquad> sections = step.sections ? step.sections(store, 29) : own(store, SectionCount(step.channel));
    const int y0 = ZeroLineRow(step.channel);
    const ResponseCurve fresh = EvaluateResponse(grid, sections, y0);
    // The cache persists through every step, while the fresh curve is rebuilt each time.
    const ResponseCurve again = kept.Evaluate(grid, sections, y0);
    for (std::size_t k = 0; k < fresh.size(); ++k) {
      // Comparing bit patterns also tells -0.0 from 0.0 and catches any last-bit difference.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(again[k].gainDb), std::bit_cast<std::uint64_t>(fresh[k].gainDb))
          << step.what << ", point " << k;
      ASSERT_EQ(again[k].row, fresh[k].row) << step.what << ", point " << k;
      ASSERT_EQ(again[k].column, fresh[k].column);
      ASSERT_EQ(again[k].hz, fresh[k].hz);
    }
  }
}

}  // namespace
}  // namespace mzr
