#pragma once
// The curve's pixels, two columns at a time, as Qt's stroke sets them. The curve is a
// polyline through one point every two columns (point n at column 6 + 2n), stroked 2 pixels
// wide, mitred, with flat caps and no antialiasing. The pixels in the two columns of segment
// n (columns 6 + 2n and 7 + 2n) depend on points n-2 .. n+2 alone, and on where those lie
// only through the differences of their rows: the joins at n and n+1 and the pen's width
// reach no further. So the first time a shape is met, Qt strokes those five points into a
// small picture and the lit rows of the two columns are kept as its stamp; afterwards the
// stamp is copied at the segment's row. A band step on a shaped curve meets the same few
// hundred shapes again and again, and copying a stamp costs a fraction of stroking.
//
// The pixels are Qt's own: the graph's tests compare strips painted from stamps with a full
// drawing. A strip that reaches the curve's first or last two segments, or a step of more
// than kMaxStep rows in a piece near the box, is left to Qt (Paint says false).

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/ResponseEvaluation.h"

namespace mzr {

class CurveStamps final {
 public:
  // The steepest step between two points a stamp is kept for (rows).
  static constexpr int kMaxStep = 40;

  // Paints the curve's pixels in columns first..last of image (RGB32, the graph's size) over
  // the background already put back there. Returns false, having painted nothing, when a
  // column there cannot be stamped.
  bool Paint(QImage& image, const ResponseCurve& curve, int first, int last);

  // Shapes met so far (for the benchmark's and the tests' reports).
  int size() const { return m_count; }

 private:
  // The lit rows of one column: up to two runs, rows relative to point n's row.
  struct Column {
    std::uint8_t runs = 0;
    std::array<std::int8_t, 4> rows{};  // top, bottom of run 0; top, bottom of run 1
  };
  struct Stamp {
    bool usable = false;  // false: Qt's pixels there did not fit two runs a column
    std::array<Column, 2> columns{};
  };
  struct Entry {
    std::uint32_t key = kEmpty;
    Stamp stamp;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  const Stamp& Find(std::uint32_t key, const std::array<int, 4>& steps);
  Stamp Make(const std::array<int, 4>& steps);
  // Room for count stamps with the table at most half full.
  void Reserve(int count);
  void Grow();

  std::vector<Entry> m_table;  // open addressing, a power of two long
  QImage m_picture;            // where Qt strokes a new shape
  int m_count = 0;
};

}  // namespace mzr
