#include "align/FitBaselines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "align/AlignLimits.h"
#include "align/BoundedMinimiser.h"
#include "dsp/FilterDesign.h"
#include "model/ValueFormat.h"

namespace mzr {
namespace {

constexpr double kDifference = 1e-5;  // forward-difference step of the gradient, tenths

using Vector = Eigen::VectorXd;

constexpr double kDbPerNeper = 10.0 / 2.302585092994045684;  // 10 / ln 10

// The change of 10 log10 p when p is multiplied by 1 + d, for the small d of a difference step:
// the series of ln(1 + d) to the third power is exact in doubles for |d| below 1e-4, and
// costs no logarithm.
double DbOfSmallRatio(double d) {
  if (std::abs(d) > 1e-4) return kDbPerNeper * std::log1p(d);
  return kDbPerNeper * d * (1.0 - d * (0.5 - d / 3.0));
}

// The objective of a full-range channel with fixed corners. The sections' powers |H|^2 are
// kept per variable: their product gives the response with one logarithm per point, and a
// gradient costs one more section evaluation per variable and no logarithm.
class FullRangeObjective final {
 public:
  FullRangeObjective(const AlignmentProblem& p, int bass, int treble)
      : m_p(p), m_bass(bass), m_treble(treble), m_n(p.size()), m_a(m_n), m_e(m_n) {}

  double operator()(const Vector& x, Vector& gradient) {
    ++m_evaluations;
    Eigen::ArrayXd product = Eigen::ArrayXd::Ones(m_n);
    for (int k = 0; k < kFullRangeVariables; ++k) {
      Vector& section = m_sections[static_cast<std::size_t>(k)];
      if (Fixed(k)) {
        section.setOnes(m_n);
        continue;
      }
      section.resize(m_n);
      m_p.SectionPower(AlignmentProblem::FullRangeSection(k, x[k], m_bass, m_treble), Span(section));
      product *= section.array();
    }
    m_e = product.log() * kDbPerNeper;
    // The cost of the problem's rules and its slope per point; each variable's slope is the
    // product with its section's change.
    const Vector slope = m_p.CostGradient(m_e);
    gradient.setZero(kFullRangeVariables);
    for (int k = 0; k < kFullRangeVariables; ++k) {
      if (Fixed(k)) continue;
      m_p.SectionPower(AlignmentProblem::FullRangeSection(k, x[k] + kDifference, m_bass, m_treble), Span(m_a));
      const Vector& section = m_sections[static_cast<std::size_t>(k)];
      double change = 0.0;
      for (Eigen::Index i = 0; i < m_n; ++i) change += slope[i] * DbOfSmallRatio(m_a[i] / section[i] - 1.0);
      gradient[k] = change / kDifference;
    }
    return m_p.Cost(std::span<const double>(m_e.data(), static_cast<std::size_t>(m_n)));
  }

  int evaluations() const { return m_evaluations; }

 private:
  static std::span<double> Span(Vector& v) { return {v.data(), static_cast<std::size_t>(v.size())}; }
  bool Fixed(int k) const {
    return (k == kBassVariable && m_bass == kShelfOff) || (k == kTrebleVariable && m_treble == kShelfOff);
  }

  const AlignmentProblem& m_p;
  int m_bass;
  int m_treble;
  Eigen::Index m_n;
  Vector m_a, m_e;
  std::array<Vector, kFullRangeVariables> m_sections;
  int m_evaluations = 0;
};

// Runs job(i) for every i below count on the machine's cores; each i is run exactly once and
// the jobs share nothing but the read-only problem, so the results do not depend on the
// number of threads.
void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < std::min(threads, count); ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

class SubObjective final {
 public:
  explicit SubObjective(const AlignmentProblem& p) : m_p(p), m_n(p.size()), m_a(m_n), m_b(m_n) {}

  double Value(const Vector& x) {
    Vector e = Vector::Zero(m_n);
    for (int k = 0; k < 2; ++k) {
      m_p.SectionDb(AlignmentProblem::SubSection(x[3 * k], x[3 * k + 1], x[3 * k + 2]), m_a);
      e += m_a;
    }
    return m_p.Cost(std::span<const double>(e.data(), static_cast<std::size_t>(m_n)));
  }

  double operator()(const Vector& x, Vector& gradient) {
    ++m_evaluations;
    const double v = Value(x);
    gradient.setZero(kSubVariables);
    for (int i = 0; i < kSubVariables; ++i) {
      const double h = i % 3 == 2 ? 1e-3 : 1e-4;
      Vector up = x, down = x;
      up[i] += h;
      down[i] -= h;
      gradient[i] = (Value(up) - Value(down)) / (2.0 * h);
    }
    return v;
  }

  int evaluations() const { return m_evaluations; }

 private:
  const AlignmentProblem& m_p;
  Eigen::Index m_n;
  Vector m_a, m_b;
  int m_evaluations = 0;
};

ReferenceFit FullRangeReference(const AlignmentProblem& p) {
  Vector lower(kFullRangeVariables), upper(kFullRangeVariables);
  for (int k = 0; k < kFullRangeVariables; ++k) {
    const StoredRange r = k < kGeqBands ? alignrange::bandTenths : alignrange::shelfTenths;
    lower[k] = r.low;
    upper[k] = r.high;
  }
  // The bands alone first; every combination of turnovers starts from that solution, runs a
  // while, and the most promising combinations are then run to convergence.
  ReferenceFit result;
  Vector lo = lower, hi = upper;
  lo[kBassVariable] = hi[kBassVariable] = lo[kTrebleVariable] = hi[kTrebleVariable] = 0.0;
  FullRangeObjective bandsOnly(p, kShelfOff, kShelfOff);
  BoundedMinimiserOptions converge;
  converge.maxIterations = 1500;
  converge.tolerance = 1e-7;
  const BoundedMinimum start = MinimiseBounded(std::ref(bandsOnly), Vector::Zero(kFullRangeVariables), lo, hi, converge);
  result.evaluations += bandsOnly.evaluations();
  double best = start.value;
  struct Run {
    int bass;
    int treble;
    BoundedMinimum minimum;
  };
  std::vector<Run> runs;
  const auto boxFor = [&](int bass, int treble, Vector& l, Vector& h) {
    l = lower;
    h = upper;
    if (bass == kShelfOff) l[kBassVariable] = h[kBassVariable] = 0.0;
    if (treble == kShelfOff) l[kTrebleVariable] = h[kTrebleVariable] = 0.0;
  };
  for (int bass = kShelfOff; bass < kBassCorners; ++bass) {
    for (int treble = kShelfOff; treble < kTrebleCorners; ++treble) {
      if (bass == kShelfOff && treble == kShelfOff) continue;
      runs.push_back({bass, treble, {}});
    }
  }
  std::vector<int> evaluations(runs.size(), 0);
  ForEachInParallel(runs.size(), [&](std::size_t i) {
    Vector l, h;
    boxFor(runs[i].bass, runs[i].treble, l, h);
    FullRangeObjective objective(p, runs[i].bass, runs[i].treble);
    BoundedMinimiserOptions screen;
    screen.maxIterations = 50;
    screen.tolerance = 1e-7;
    runs[i].minimum = MinimiseBounded(std::ref(objective), start.x, l, h, screen);
    evaluations[i] = objective.evaluations();
  });
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.minimum.value < b.minimum.value; });
  for (const Run& run : runs) best = std::min(best, run.minimum.value);
  const std::size_t promising = std::min<std::size_t>(5, runs.size());
  std::vector<double> converged(promising, best);
  evaluations.resize(runs.size() + promising, 0);
  ForEachInParallel(promising, [&](std::size_t i) {
    Vector l, h;
    boxFor(runs[i].bass, runs[i].treble, l, h);
    FullRangeObjective objective(p, runs[i].bass, runs[i].treble);
    converged[i] = MinimiseBounded(std::ref(objective), runs[i].minimum.x, l, h, converge).value;
    evaluations[runs.size() + i] = objective.evaluations();
  });
  for (const double v : converged) best = std::min(best, v);
  for (const int e : evaluations) result.evaluations += e;
  result.rms = std::sqrt(best);
  return result;
}

ReferenceFit SubReference(const AlignmentProblem& p) {
  Vector lower, upper;
  AlignmentProblem::SubBounds(lower, upper);
  ReferenceFit result;
  double best = std::numeric_limits<double>::infinity();
  const double starts[] = {25.0, 40.0, 63.0, 100.0};
  std::vector<Vector> points;
  for (double f0 : starts) {
    for (double f1 : starts) {
      if (f1 <= f0) continue;
      for (double g : {-40.0, 20.0}) {
        Vector x(kSubVariables);
        x << f0, 6.0, g, f1, 6.0, -40.0;
        points.push_back(x);
      }
    }
  }
  std::vector<BoundedMinimum> minima(points.size());
  std::vector<int> evaluations(points.size(), 0);
  ForEachInParallel(points.size(), [&](std::size_t i) {
    SubObjective objective(p);
    BoundedMinimiserOptions options;
    options.maxIterations = 600;
    options.tolerance = 1e-7;
    minima[i] = MinimiseBounded(std::ref(objective), points[i], lower, upper, options);
    evaluations[i] = objective.evaluations();
  });
  // In the order of the starting points, so that a tie goes to the same one every time.
  for (std::size_t i = 0; i < minima.size(); ++i) {
    result.evaluations += evaluations[i];
    if (minima[i].value < best) {
      best = minima[i].value;
      result.settings.assign(minima[i].x.data(), minima[i].x.data() + minima[i].x.size());
    }
  }
  result.rms = std::sqrt(best);
  return result;
}

}  // namespace

ReferenceFit ReferenceContinuousFit(const AlignmentProblem& problem) {
  return problem.subwoofer() ? SubReference(problem) : FullRangeReference(problem);
}

ParameterImage PerBandInversion(const FitRequest& request) {
  ParameterImage out = request.image;
  if (request.channel < 0 || request.channel >= kSubwooferChannel) return out;
  auto prepared = PrepareAlignment(request);
  if (std::holds_alternative<AlignError>(prepared)) return out;
  const AlignmentProblem& p = std::get<AlignmentProblem>(prepared);
  // The deviation of the room from the target, mean removed, read at each band's centre.
  GridCurve deviation;
  double mean = 0.0;
  double count = 0.0;
  for (std::size_t k = 0; k < p.indices().size(); ++k) {
    const auto i = static_cast<std::size_t>(p.indices()[k]);
    if (p.weights()[k] <= 0.0) continue;
    mean += p.room()[i] - p.target()[i];
    count += 1.0;
  }
  mean /= count;
  for (std::size_t n = 0; n < deviation.size(); ++n) deviation[n] = p.room()[n] - p.target()[n] - mean;
  for (int k = 0; k < kGeqBands; ++k) {
    const double hz = kGeqBandHz[static_cast<std::size_t>(k)];
    const double tenths = -10.0 * CurveAt(deviation, hz);
    const int v = std::isfinite(tenths) ? alignrange::bandTenths.Clamp(static_cast<int>(std::lround(tenths))) : 0;
    out.setGeqGain(request.channel, k, static_cast<std::int8_t>(v));
  }
  ToneControl tone = out.toneControl(request.channel);
  tone.bassGain = 0;
  tone.trebleGain = 0;
  out.setToneControl(request.channel, tone);
  return out;
}

}  // namespace mzr
