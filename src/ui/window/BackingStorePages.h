#pragma once

class QPaintDevice;

namespace mzr {

// Has the kernel map every page of a freshly made backing store in one call. The window's first
// frame writes every pixel of it, and each page written for the first time is otherwise a
// fault of its own; on a virtual machine that is about ten microseconds a page, more than 500
// pages for the main window. Anything but an image in memory is left alone, and so is every
// page on a kernel without the call.
void MapBackingStorePages(QPaintDevice* device);

}  // namespace mzr
