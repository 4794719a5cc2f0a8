#pragma once
// A run of bytes of the parameter image: where an edit step or a control's field lies.

namespace mzr {

struct ByteRange {
  int address = 0;
  int count = 0;

  constexpr int end() const { return address + count; }
  constexpr bool Overlaps(const ByteRange& other) const {
    return address < other.end() && other.address < end();
  }
  friend constexpr bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace mzr
