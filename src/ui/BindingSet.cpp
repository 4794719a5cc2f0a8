/*
 * Keeps the window's bindings, each with its region's settle callback. After an undo or redo,
 * ShowRanges shows only the bindings over the changed bits, and refuses when any changed bit has
 * no binding.
 */
#include "ui/BindingSet.h"

#include <algorithm>

#include "ui/Binding.h"

namespace mzr {

void BindingSet::Add(Binding* binding, const Settle* settle) {
  m_bindings.emplace_back(binding, settle);
  // Taking the entry out on destroyed keeps ShowRanges from calling bytes() on a binding that is
  // gone.
  connect(binding, &QObject::destroyed, this, [this, binding] {
    std::erase_if(m_bindings, [binding](const auto& entry) { return entry.first == binding; });
  });
}

bool BindingSet::ShowRanges(std::span<const ByteRange> ranges) const {
  if (ranges.empty()) return false;
  std::vector<std::pair<Binding*, const Settle*>> hit;
  for (const ByteRange& range : ranges) {
    // Every bit of the range must lie in some binding's element: the bits shown of each byte.
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(std::max(range.count, 0)), 0);
    for (const auto& entry : m_bindings) {
      const std::optional<ByteRange> bytes = entry.first->bytes();
      if (!bytes || !bytes->Overlaps(range)) continue;
      // Only bits the range changed count: a check box over bit 0x04 adds nothing to a range whose
      // bits are 0x03.
      const auto bits = static_cast<std::uint8_t>(bytes->bits & range.bits);
      if (bits == 0) continue;  // another bit of the same mask
      for (int a = std::max(bytes->address, range.address); a < std::min(bytes->end(), range.end()); ++a) {
        covered[static_cast<std::size_t>(a - range.address)] |= bits;
      }
      // A binding that lies over several ranges is shown once.
      if (std::find(hit.begin(), hit.end(), entry) == hit.end()) hit.push_back(entry);
    }
    // Every range is checked before any Show runs, so a refused call shows nothing. For example, a
    // range with bits 0xFF whose bytes are covered only as 0x0F fails.
    if (std::any_of(covered.begin(), covered.end(), [&](std::uint8_t c) { return c != range.bits; })) return false;
  }
  std::vector<const Settle*> settles;
  for (const auto& [binding, settle] : hit) {
    binding->Show();
    // Settles are collected and run after every Show, each region once, so a graph is drawn once
    // after all its controls have moved.
    if (settle != nullptr && std::find(settles.begin(), settles.end(), settle) == settles.end()) {
      settles.push_back(settle);
    }
  }
  for (const Settle* settle : settles) (*settle)();
  return true;
}

}  // namespace mzr
