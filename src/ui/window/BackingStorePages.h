#pragma once

class QColor;
class QPaintDevice;

namespace mzr {

// Has the kernel map every page of a freshly made backing store in one call. The window's first
// frame writes every pixel of it, and each page written for the first time is otherwise a
// fault of its own; on a virtual machine that is about ten microseconds a page, more than 500
// pages for the main window. Anything but an image in memory is left alone, and so is every
// page on a kernel without the call.
void MapBackingStorePages(QPaintDevice* device);

// Maps a freshly made backing store's pages and fills every pixel with one opaque colour: the
// lower half on a second thread while the calling thread does the upper half. Even mapped, a
// page costs several microseconds the first time it is written on a virtual machine, and the
// window's first frame starts by writing all of them: two cores halve that. Returns false, the
// image untouched, when the device is not a 32-bit image in memory or the colour is not
// opaque; the caller then paints the background itself.
bool FillFreshBackingStore(QPaintDevice* device, const QColor& colour);

}  // namespace mzr
