#pragma once
// The span each editor sends when it changes a field: fixed per field, sometimes wider
// than the field itself (an input change also carries faders 0..3, a monitor change the
// whole monitor table). The bytes always come from the image. The spans are written in the
// field definition (model/FieldDefinition.h), beside the fields they carry, and checked there
// at compile time: one span per EditedField, inside the image, holding every value its editor
// changes.

#include <cstddef>
#include <cstdint>

#include "model/FieldDefinition.h"
#include "model/ParameterImage.h"

namespace mzr {

struct WriteSpan {
  WriteKind kind;
  std::uint16_t address;
  std::uint16_t count;
  friend bool operator==(const WriteSpan&, const WriteSpan&) = default;
};

constexpr WriteSpan WriteSpanFor(EditedField field, int index = 0) {
  const WriteSpanRule& rule = kWriteSpanRules[static_cast<std::size_t>(field)];
  return {rule.kind, static_cast<std::uint16_t>(rule.base + rule.stride * index),
          static_cast<std::uint16_t>(rule.count)};
}

// Whole-image transfers: read all reads 852 bytes at 0; download all and the EQ copy
// block-write 852 bytes at 0.
inline constexpr WriteSpan kWholeImage{WriteKind::BlockWrite, 0, 852};
// A unit's new network settings: address, mask and gateway, 12 bytes from the address, sent
// to the unit the device list selected.
inline constexpr WriteSpan kNetworkSettings{WriteKind::Write, addr::ipAddress, 12};
static_assert(addr::subnetMask == addr::ipAddress + 4 && addr::gateway == addr::ipAddress + 8,
              "the network-settings write carries address, mask and gateway back to back");

}  // namespace mzr
