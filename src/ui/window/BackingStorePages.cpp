#include "ui/window/BackingStorePages.h"

#include <QColor>
#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mzr {

namespace {

// The whole pages of [begin, end) mapped for writing. A kernel older than 5.14 answers EINVAL,
// and the pages then fault in one by one as they are written, as they always did.
void MapPages(const uchar* begin, const uchar* end) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)end;
#endif
}

// Where a 32-bit image's pixels are, read once on the calling thread: QImage::bits() may
// detach, and two threads may not both call it.
struct Rows {
  uchar* bits;
  qsizetype line;
  int width;
};

// Rows [from, to): their pages mapped, then every pixel set to value.
void FillRows(const Rows& rows, int from, int to, std::uint32_t value) {
  if (from >= to) return;
  MapPages(rows.bits + rows.line * from, rows.bits + rows.line * to);
  for (int row = from; row < to; ++row) {
    std::fill_n(reinterpret_cast<std::uint32_t*>(rows.bits + rows.line * row), rows.width, value);
  }
}

}  // namespace

void MapBackingStorePages(QPaintDevice* device) {
  if (device == nullptr || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  MapPages(image->constBits(), image->constBits() + image->sizeInBytes());
}

bool FillFreshBackingStore(QPaintDevice* device, const QColor& colour) {
  if (device == nullptr || device->devType() != QInternal::Image || colour.alpha() != 255) return false;
  auto* image = static_cast<QImage*>(device);
  switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      break;
    default:
      return false;
  }
  // An opaque colour is the same word in all three formats, as QPainter writes it.
  const std::uint32_t value = colour.rgba();
  const Rows rows{image->bits(), image->bytesPerLine(), image->width()};
  const int height = image->height();
  const int half = height / 2;
  std::thread lower;
  try {
    lower = std::thread([rows, half, height, value] { FillRows(rows, half, height, value); });
  } catch (const std::system_error&) {
    // No thread to be had (a process or memory limit): this thread fills all of it.
    FillRows(rows, half, height, value);
  }
  FillRows(rows, 0, half, value);
  if (lower.joinable()) lower.join();
  return true;
}

}  // namespace mzr
