#include "dsp/ResponseEvaluation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>

#include "dsp/VectorState.h"

namespace mzr {
namespace {

// Products of squared magnitudes stay well inside the double range for any section the
// design produces; outside this window a point is summed section by section instead.
constexpr double kProductLow = 1e-280;
constexpr double kProductHigh = 1e280;

// A squared magnitude ratio as a finite decibel figure: a point where numerator and
// denominator both vanish counts as flat, an exact zero or pole is held at +-3000 dB.
double RatioToDb(double num, double den) {
  double ratio = num / den;
  if (std::isnan(ratio)) return 0.0;
  ratio = std::clamp(ratio, 1e-300, 1e300);
  return 10.0 * std::log10(ratio);
}

}  // namespace

CurvePoint MapCurvePoint(int n, double hz, double gainDb, int y0) {
  CurvePoint p;
  p.hz = hz;
  p.gainDb = gainDb;
  p.y = static_cast<double>(y0) - kPixelsPerDb * gainDb;
  // Real column x = 1 + 2n; the point is plotted at trunc(x + 5).
  p.column = 6 + 2 * n;
  // Both evaluations keep gains finite; a caller's hand-made NaN still gets a valid row.
  p.row = std::isnan(p.y) ? y0 : static_cast<int>(std::clamp(p.y, -kRowLimit, kRowLimit));
  return p;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Four points per instruction where the processor has AVX2. No FMA: every operation
// rounds as in the baseline build, so the result is the same double either way.
__attribute__((target_clones("avx2", "default")))
#endif
// The squared magnitude ratio of one group of sections at every point: the squared
// magnitudes of numerators and denominators are multiplied up separately, so a point needs
// one division per group. One section over all points at a time: the inner loop is
// branch-free and vectorises.
void GroupRatio(const ResponseGrid& grid, std::span<const Biquad> group, double* out) {
  alignas(64) std::array<double, kGridLanes> num;
  alignas(64) std::array<double, kGridLanes> den;
  num.fill(1.0);
  den.fill(1.0);
  const double* c1 = grid.cos1().data();
  const double* s1 = grid.sin1().data();
  const double* c2 = grid.cos2().data();
  const double* s2 = grid.sin2().data();
  for (const Biquad& s : group) {
    for (std::size_t i = 0; i < kGridLanes; ++i) {
      const double nr = s.b0 + s.b1 * c1[i] + s.b2 * c2[i];
      const double ni = s.b1 * s1[i] + s.b2 * s2[i];
      const double dr = 1.0 + s.a1 * c1[i] + s.a2 * c2[i];
      const double di = s.a1 * s1[i] + s.a2 * s2[i];
      num[i] *= nr * nr + ni * ni;
      den[i] *= dr * dr + di * di;
    }
  }
  for (std::size_t i = 0; i < kGridLanes; ++i) out[i] = num[i] / den[i];
}

// Point i's gain from the product of every group's ratio there.
double GainAt(const ResponseGrid& grid, std::span<const Biquad> sections, double ratio, std::size_t i) {
  if (ratio > kProductLow && ratio < kProductHigh) return 10.0 * std::log10(ratio);
  // Only sections no design produces get here; sum them one by one.
  double gainDb = 0.0;
  for (const Biquad& s : sections) {
    const double nr = s.b0 + s.b1 * grid.cos1()[i] + s.b2 * grid.cos2()[i];
    const double ni = s.b1 * grid.sin1()[i] + s.b2 * grid.sin2()[i];
    const double dr = 1.0 + s.a1 * grid.cos1()[i] + s.a2 * grid.cos2()[i];
    const double di = s.a1 * grid.sin1()[i] + s.a2 * grid.sin2()[i];
    gainDb += RatioToDb(nr * nr + ni * ni, dr * dr + di * di);
  }
  return gainDb;
}

}  // namespace

ResponseCurve EvaluateResponse(const ResponseGrid& grid, std::span<const Biquad> sections,
                               int y0) {
  ClearUpperVectorState();
  // A group is short enough that its products stay far inside the double range (the narrow
  // low bands put |D|^2 near 1e-10 at the bottom of the grid).
  alignas(64) std::array<double, kGridLanes> ratio;
  alignas(64) std::array<double, kGridLanes> group;
  ratio.fill(1.0);
  for (std::size_t first = 0; first < sections.size(); first += kResponseGroup) {
    GroupRatio(grid, sections.subspan(first, std::min(kResponseGroup, sections.size() - first)), group.data());
    for (std::size_t i = 0; i < kGridLanes; ++i) ratio[i] *= group[i];
  }
  ResponseCurve curve;
  for (std::size_t i = 0; i < kGridPoints; ++i) {
    curve[i] = MapCurvePoint(static_cast<int>(i), grid.hz()[i], GainAt(grid, sections, ratio[i], i), y0);
  }
  return curve;
}

ResponseCurve ResponseCache::Evaluate(const ResponseGrid& grid, std::span<const Biquad> sections, int y0) {
  ClearUpperVectorState();
  if (&grid != m_grid) {
    m_grid = &grid;
    m_groups.clear();
    m_valid = false;
  }
  const std::size_t groups = (sections.size() + kResponseGroup - 1) / kResponseGroup;
  if (m_groups.size() != groups) {
    m_groups.assign(groups, Group{});
    m_valid = false;
  }
  bool changed = !m_valid;
  for (std::size_t g = 0; g < groups; ++g) {
    Group& group = m_groups[g];
    const std::span<const Biquad> run = sections.subspan(g * kResponseGroup, std::min(kResponseGroup, sections.size() - g * kResponseGroup));
    if (group.valid && std::equal(run.begin(), run.end(), group.sections.begin(), group.sections.begin() + group.count)) continue;
    std::copy(run.begin(), run.end(), group.sections.begin());
    group.count = run.size();
    GroupRatio(grid, run, group.ratio.data());
    group.valid = true;
    changed = true;
  }
  if (changed) {
    // The product in the same order as EvaluateResponse: the same double at every point. A
    // point whose product did not change keeps its gain without another logarithm.
    alignas(64) std::array<double, kGridLanes> ratio;
    ratio.fill(1.0);
    for (const Group& group : m_groups) {
      for (std::size_t i = 0; i < kGridLanes; ++i) ratio[i] *= group.ratio[i];
    }
    for (std::size_t i = 0; i < kGridPoints; ++i) {
      // (Outside the product's window the gain is summed from the sections themselves.)
      if (m_valid && std::bit_cast<std::uint64_t>(ratio[i]) == std::bit_cast<std::uint64_t>(m_ratio[i]) &&
          ratio[i] > kProductLow && ratio[i] < kProductHigh) {
        continue;
      }
      m_ratio[i] = ratio[i];
      m_gainDb[i] = GainAt(grid, sections, ratio[i], i);
    }
    m_valid = true;
  }
  ResponseCurve curve;
  for (std::size_t i = 0; i < kGridPoints; ++i) {
    curve[i] = MapCurvePoint(static_cast<int>(i), grid.hz()[i], m_gainDb[i], y0);
  }
  return curve;
}

ResponseCurve EvaluateResponsePlain(std::span<const Biquad> sections, int y0) {
  ClearUpperVectorState();
  ResponseCurve curve;
  double f = kGridStartHz;
  for (int n = 0; n < kGridPoints; ++n) {
    const double w = -6.283185307179586 * f / 48000.0;
    const double w2 = -12.566370614359172 * f / 48000.0;
    const double c1 = std::cos(w);
    const double c2 = std::cos(w2);
    const double s1 = std::sin(w);
    const double s2 = std::sin(w2);
    double gainDb = 0.0;
    for (const Biquad& s : sections) {
      const double nr = s.b0 + s.b1 * c1 + s.b2 * c2;
      const double ni = s.b1 * s1 + s.b2 * s2;
      const double dr = 1.0 + s.a1 * c1 + s.a2 * c2;
      const double di = s.a1 * s1 + s.a2 * s2;
      const double m = dr * dr + di * di;
      const double re = (nr * dr + ni * di) / m;
      const double im = (ni * dr - nr * di) / m;
      const double magnitude = std::sqrt(re * re + im * im);
      // Same guard as the fast path: 0/0 is flat, an exact zero or pole is held finite.
      if (std::isnan(magnitude)) continue;
      gainDb += 20.0 * std::log10(std::clamp(magnitude, 1e-150, 1e150));
    }
    curve[static_cast<std::size_t>(n)] = MapCurvePoint(n, f, gainDb, y0);
    f *= kGridRatio;
  }
  return curve;
}

}  // namespace mzr
