#pragma once
// A run of bytes of the parameter image: where an edit step or a control's field lies, and
// of each byte the bits that count (all of them, but for a control that shows one bit of a
// mask, or an undo step that changed only some bits).

#include <cstdint>

namespace mzr {

struct ByteRange {
  int address = 0;
  int count = 0;
  std::uint8_t bits = 0xFF;

  constexpr int end() const { return address + count; }
  constexpr bool Overlaps(const ByteRange& other) const {
    return address < other.end() && other.address < end();
  }
  friend constexpr bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace mzr
