#include "plot/CurveStamps.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "plot/EqualizerGraphPainter.h"

namespace mzr {
namespace {

constexpr QRgb kLime = qRgb(0, 255, 0);

// The stamp picture: point n at (kStampColumn, kStampRow), the others two columns apart.
constexpr int kStampColumn = 6;
constexpr int kStampRow = 100;
constexpr int kStampWidth = 16;
constexpr int kStampHeight = 2 * kStampRow;
static_assert(kStampRow > 2 * CurveStamps::kMaxStep + 8, "the five points and the pen fit the picture");

// Rows a segment's pixels reach beyond the rows of its piece's points (half the pen and a
// miter at most): a piece lying further off the box than this paints nothing in it.
constexpr int kReach = 8;

constexpr int kFirstPair = 2;                // a stamp needs two points before its segment
constexpr int kLastPair = kGridPoints - 3;   // and two after

int PairOfColumn(int x) { return (x - 6) / 2; }

}  // namespace

CurveStamps::Stamp CurveStamps::Make(const std::array<int, 4>& steps) {
  if (m_picture.isNull()) m_picture = QImage(kStampWidth, kStampHeight, QImage::Format_RGB32);
  QImage& picture = m_picture;
  picture.fill(Qt::black);
  const int rowBefore = kStampRow - steps[1];
  const int rowAfter = kStampRow + steps[2];
  const QPolygon piece({QPoint(kStampColumn - 4, rowBefore - steps[0]), QPoint(kStampColumn - 2, rowBefore),
                        QPoint(kStampColumn, kStampRow), QPoint(kStampColumn + 2, rowAfter),
                        QPoint(kStampColumn + 4, rowAfter + steps[3])});
  {
    QPainter painter(&picture);
    EqualizerGraphPainter::DrawPolyline(painter, piece);
  }
  Stamp stamp;
  stamp.usable = true;
  for (int c = 0; c < 2; ++c) {
    Column& column = stamp.columns[static_cast<std::size_t>(c)];
    bool inRun = false;
    for (int y = 0; y < kStampHeight; ++y) {
      const bool lit = (reinterpret_cast<const QRgb*>(picture.constScanLine(y))[kStampColumn + c] & 0xFFFFFFu) ==
                       (kLime & 0xFFFFFFu);
      if (lit && (y == 0 || y == kStampHeight - 1)) return {};  // the picture was too small
      if (lit && !inRun) {
        if (column.runs == 2) return {};  // a third run: left to Qt
        column.rows[2u * column.runs] = static_cast<std::int8_t>(y - kStampRow);
        inRun = true;
      } else if (!lit && inRun) {
        column.rows[2u * column.runs + 1] = static_cast<std::int8_t>(y - 1 - kStampRow);
        ++column.runs;
        inRun = false;
      }
    }
  }
  return stamp;
}

void CurveStamps::Reserve(int count) {
  while (m_table.empty() || 2 * static_cast<std::size_t>(count) > m_table.size()) Grow();
}

void CurveStamps::Grow() {
  std::vector<Entry> old = std::move(m_table);
  m_table.assign(old.empty() ? 1024 : 2 * old.size(), Entry{});
  const std::size_t mask = m_table.size() - 1;
  for (const Entry& entry : old) {
    if (entry.key == kEmpty) continue;
    std::size_t at = (entry.key * 0x9E3779B1u) & mask;
    while (m_table[at].key != kEmpty) at = (at + 1) & mask;
    m_table[at] = entry;
  }
}

const CurveStamps::Stamp& CurveStamps::Find(std::uint32_t key, const std::array<int, 4>& steps) {
  const std::size_t mask = m_table.size() - 1;
  std::size_t at = (key * 0x9E3779B1u) & mask;
  while (m_table[at].key != kEmpty) {
    if (m_table[at].key == key) return m_table[at].stamp;
    at = (at + 1) & mask;
  }
  m_table[at].key = key;
  m_table[at].stamp = Make(steps);
  ++m_count;
  return m_table[at].stamp;
}

bool CurveStamps::Paint(QImage& image, const ResponseCurve& curve, int first, int last) {
  if (first > last) return true;
  if (first < 6 + 2 * kFirstPair || last > 7 + 2 * kLastPair) return false;
  const int firstPair = PairOfColumn(first);
  const int lastPair = PairOfColumn(last);
  // First every stamp, so that nothing is painted when one is missing. The table holds room
  // for every new one, so the stamps found stay where they are.
  Reserve(m_count + (lastPair - firstPair + 1));
  std::array<const Stamp*, kGridPoints> stamps;  // firstPair..lastPair are set
  for (int n = firstPair; n <= lastPair; ++n) {
    stamps[static_cast<std::size_t>(n)] = nullptr;
    std::array<int, 5> rows{};
    for (int k = 0; k < 5; ++k) rows[static_cast<std::size_t>(k)] = curve[static_cast<std::size_t>(n - 2 + k)].row;
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    if (*low - kReach >= kGraphHeight || *high + kReach < 0) continue;  // off the box: nothing to paint
    std::array<int, 4> steps{};
    std::uint32_t key = 0;
    for (int k = 0; k < 4; ++k) {
      const int step = rows[static_cast<std::size_t>(k + 1)] - rows[static_cast<std::size_t>(k)];
      if (step < -kMaxStep || step > kMaxStep) return false;
      steps[static_cast<std::size_t>(k)] = step;
      key = key * (2 * kMaxStep + 1) + static_cast<std::uint32_t>(step + kMaxStep);
    }
    const Stamp& stamp = Find(key, steps);
    if (!stamp.usable) return false;
    stamps[static_cast<std::size_t>(n)] = &stamp;
  }
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int n = firstPair; n <= lastPair; ++n) {
    const Stamp* stamp = stamps[static_cast<std::size_t>(n)];
    if (stamp == nullptr) continue;
    const int row = curve[static_cast<std::size_t>(n)].row;
    for (int c = 0; c < 2; ++c) {
      const int x = 6 + 2 * n + c;
      if (x < first || x > last) continue;
      const Column& column = stamp->columns[static_cast<std::size_t>(c)];
      for (int r = 0; r < column.runs; ++r) {
        const int top = std::max(0, row + column.rows[2u * r]);
        const int bottom = std::min(kGraphHeight - 1, row + column.rows[2u * r + 1]);
        for (int y = top; y <= bottom; ++y) reinterpret_cast<QRgb*>(bits + y * stride)[x] = kLime;
      }
    }
  }
  return true;
}

}  // namespace mzr
