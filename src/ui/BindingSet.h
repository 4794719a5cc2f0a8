#pragma once
// The window's bindings (sliders, checkable buttons, button groups), found by the bytes and
// bits they show. After an undo or a redo the history names the byte ranges it put back, with
// the bits that changed; when every one of those bits is shown by a binding, only those
// bindings show the image again, and each region they belong to settles once (the equalizer
// draws its graph once). Otherwise, and after every change of the whole image (connect,
// read, open, an applied fit), the window refreshes everything.

#include <QObject>

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "model/ByteRange.h"

namespace mzr {

class Binding;

class BindingSet final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BindingSet)

 public:
  explicit BindingSet(QObject* parent = nullptr) : QObject(parent) {}

  // What a region does once after its bindings showed (the graph drawn). Owned by the region.
  using Settle = std::function<void()>;

  // settle belongs to the binding's region and lives as long as the binding; a binding
  // leaves the set when it is destroyed.
  void Add(Binding* binding, const Settle* settle = nullptr);

  // Shows the bindings over ranges and settles their regions; false, showing nothing, when
  // some changed bit of ranges is shown by no binding (the caller refreshes everything).
  bool ShowRanges(std::span<const ByteRange> ranges) const;

 private:
  std::vector<std::pair<Binding*, const Settle*>> m_bindings;
};

}  // namespace mzr
