#include "ui/window/BackingStorePages.h"

#include <QImage>
#include <QPaintDevice>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mzr {

void MapBackingStorePages(QPaintDevice* device) {
  if (device == nullptr || device->devType() != QInternal::Image) return;
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const auto* image = static_cast<const QImage*>(device);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(image->constBits());
  const std::uintptr_t end = begin + static_cast<std::uintptr_t>(image->sizeInBytes());
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = end & ~(page - 1);
  // Only whole pages inside the image. A kernel older than 5.14 answers EINVAL, and the pages
  // then fault in one by one as they are written, as they always did.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)device;
#endif
}

}  // namespace mzr
