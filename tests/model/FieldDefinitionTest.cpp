// The field definition against the unit's layout written out by hand: every field's first
// byte, the bytes it spans and the part of the window that shows it, the bytes no field
// names, and the tables derived from the rows (addresses, field table, editable rows, spans)
// saying what the rows say. A slip in one row (an address, a count, a member offset, a span)
// shows here as the field it moved.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "model/EditableFields.h"
#include "model/FieldDefinition.h"
#include "model/FieldTable.h"
#include "model/ParameterImage.h"
#include "model/WriteSpan.h"

namespace mzr {
namespace {

using R = FieldRegion;

struct Placed {
  std::string_view name;
  int first;   // first byte
  int end;     // one past the last byte of the last element
  int named;   // bytes the field's elements cover
  FieldRegion region;
};

// The unit's layout, field by field.
constexpr Placed kLayout[] = {
    {"bannerText", 0, 64, 64, R::tag},
    {"modelName", 64, 80, 16, R::identity},
    {"serialNumber", 80, 96, 16, R::identity},
    {"firmwareVersion", 96, 112, 16, R::identity},
    {"firmwareDate", 112, 128, 16, R::identity},
    {"netParam1", 128, 130, 2, R::network},
    {"netParam2", 130, 132, 2, R::network},
    {"macAddress", 132, 138, 6, R::network},
    {"ipAddress", 138, 142, 4, R::network},
    {"subnetMask", 142, 146, 4, R::network},
    {"gateway", 146, 150, 4, R::network},
    {"udpPort", 150, 152, 2, R::network},
    {"configToken", 166, 184, 18, R::tag},
    {"presetLevel", 186, 194, 8, R::input},
    {"presetEnableMask", 194, 195, 1, R::input},
    {"micRouteFlags", 195, 196, 1, R::input},
    {"subLpfFreq", 196, 197, 1, R::subwoofer},
    {"subLpfSlope", 197, 198, 1, R::subwoofer},
    {"outputLevel", 198, 206, 8, R::output},
    {"outputDelay", 206, 214, 8, R::output},
    {"polarityMask", 214, 215, 1, R::output},
    {"muteMask", 215, 216, 1, R::output},
    {"subPeq", 216, 224, 8, R::subwoofer},
    {"toneControl", 224, 252, 28, R::equalizer},
    {"geqGain", 252, 447, 7 * 27, R::equalizer},
    {"speakerFilterEnable", 448, 450, 2, R::speaker},
    {"speakerSlopes", 450, 451, 1, R::speaker},
    {"speakerPeqGain", 451, 457, 6, R::speaker},
    {"speakerPeqQ", 457, 463, 6, R::speaker},
    {"lowDelay", 463, 464, 1, R::speaker},
    {"midDelay", 464, 465, 1, R::speaker},
    {"speakerFreq", 466, 486, 20, R::speaker},
    {"bandGain", 486, 489, 3, R::speaker},
    {"monitorLevel", 489, 501, 12, R::monitor},
    {"digitalPlayer1", 502, 542, 40, R::profile},
    {"digitalPlayer2", 542, 582, 40, R::profile},
    {"projectName", 582, 622, 40, R::profile},
    {"theaterName", 622, 662, 40, R::profile},
    {"screenNumber", 662, 702, 40, R::profile},
    {"projectorModel", 702, 742, 40, R::profile},
    {"automationSystem", 742, 782, 40, R::profile},
    {"comments", 782, 822, 40, R::profile},
    {"inputSource", 822, 823, 1, R::master},
    {"faderLevel", 823, 831, 8, R::master},
    {"testSignalMask", 831, 832, 1, R::testSignal},
    {"testSignalType", 832, 833, 1, R::testSignal},
    {"fadeTime", 833, 834, 1, R::master},
    {"powerOnSource", 834, 835, 1, R::master},
    {"masterFlags", 835, 836, 1, R::master},
    {"prologicMask", 836, 837, 1, R::input},
    {"makerTag", 837, 852, 15, R::tag},
};

// Rows are paired with the layout by position, so kFieldDefinition must list fields in the
// layout's order. The size assertion comes first so that neither array is indexed past its end.
TEST(FieldDefinition, EveryFieldLiesWhereTheUnitKeepsItAndNamesItsRegion) {
  ASSERT_EQ(kFieldDefinition.size(), std::size(kLayout));
  for (std::size_t i = 0; i < std::size(kLayout); ++i) {
    const Placed& want = kLayout[i];
    const FieldSpec& field = kFieldDefinition[i];
    SCOPED_TRACE(std::string(want.name));
    // A wrong name is fatal and ends the test, because every later comparison would then be
    // against the wrong layout row.
    ASSERT_EQ(field.name, want.name);
    EXPECT_EQ(field.address, want.first);
    EXPECT_EQ(field.region, want.region);
    // The extent starts inverted so that min and max take the first element. A field with no
    // elements keeps first at kImageSize and end at 0, and fails both checks.
    int first = static_cast<int>(kImageSize);
    int end = 0;
    int named = 0;
    // The extent is rebuilt from the elements rather than taken from field.address. The row's
    // address and its elements must therefore agree separately. For macAddress, the elements must
    // reach from 132 to 138 and name 6 bytes.
    for (const FieldElement& e : ElementsOf(field)) {
      first = std::min(first, e.address);
      end = std::max(end, e.address + e.size);
      // named sums element sizes, so a gap inside a field shows as end minus first exceeding
      // named. geqGain spans 252 to 447, which is 195 bytes, but names 7 * 27 = 189.
      named += e.size;
    }
    EXPECT_EQ(first, want.first);
    EXPECT_EQ(end, want.end);
    EXPECT_EQ(named, want.named);
  }
}

// Inside the 852 bytes, no byte named twice, and the bytes left over are exactly those the
// program carries without a name.
TEST(FieldDefinition, ElementsShareNoByteAndLeaveOnlyTheCarriedBytes) {
  // Counts how many elements name each byte. The array is value-initialised to zero and has one
  // slot per image byte.
  std::array<int, kImageSize> cover{};
  for (const FieldElement& e : AllElements()) {
    // Both bounds are asserted before cover is indexed, so an element running past the image fails
    // here instead of writing outside the array.
    ASSERT_GE(e.address, 0) << e.Name();
    ASSERT_LE(e.address + e.size, static_cast<int>(kImageSize)) << e.Name();
    for (int i = 0; i < e.size; ++i) {
      // Pre-increment means the second element to name a byte sees 2. The message then gives the
      // overlapping byte's address.
      EXPECT_EQ(++cover[static_cast<std::size_t>(e.address + i)], 1) << e.Name() << " overlaps at " << e.address + i;
    }
  }
  // These are the gaps between rows of the layout. Bytes 152 to 165 lie between udpPort, which
  // ends at 152, and configToken at 166. Bytes 184 and 185 lie before presetLevel at 186. Byte 465
  // lies between midDelay and speakerFreq, and byte 501 between monitorLevel and digitalPlayer1.
  std::vector<int> carried;
  for (int a = 152; a <= 165; ++a) carried.push_back(a);
  carried.insert(carried.end(), {184, 185});
  // Each geqGain row strides 28 bytes and names only 27, leaving its last byte. Row 0 leaves 279
  // and row 6 leaves 447, which is why geqGain ends at 447 and speakerFilterEnable starts at 448.
  for (int row = 0; row < kChannelRows; ++row) carried.push_back(252 + 28 * row + 27);
  carried.insert(carried.end(), {465, 501});
  // Vector equality compares element by element, so the expected list is put in ascending order
  // and UncoveredBytes must return its bytes in that order.
  std::sort(carried.begin(), carried.end());
  EXPECT_EQ(UncoveredBytes(), carried);
}

// The derived tables say what the rows say: each device address is its own field's, the
// field table is the rows, each value an editor changes has its editable row with the row's
// range, step, slider and span, no other value has one, and WriteSpanFor gives that span.
TEST(FieldDefinition, DerivedTablesAreTheRows) {
  // Each addr constant is checked against the field found by its name, not by position. A constant
  // that points at a neighbouring field's byte therefore fails with that name.
  const std::pair<int, std::string_view> addresses[] = {
      {addr::bannerText, "bannerText"},
      {addr::modelName, "modelName"},
      {addr::serialNumber, "serialNumber"},
      {addr::firmwareVersion, "firmwareVersion"},
      {addr::firmwareDate, "firmwareDate"},
      {addr::netParam1, "netParam1"},
      {addr::netParam2, "netParam2"},
      {addr::macAddress, "macAddress"},
      {addr::ipAddress, "ipAddress"},
      {addr::subnetMask, "subnetMask"},
      {addr::gateway, "gateway"},
      {addr::udpPort, "udpPort"},
      {addr::configToken, "configToken"},
      {addr::presetLevel, "presetLevel"},
      {addr::presetEnableMask, "presetEnableMask"},
      {addr::micRouteFlags, "micRouteFlags"},
      {addr::subLpfFreq, "subLpfFreq"},
      {addr::subLpfSlope, "subLpfSlope"},
      {addr::outputLevel, "outputLevel"},
      {addr::outputDelay, "outputDelay"},
      {addr::polarityMask, "polarityMask"},
      {addr::muteMask, "muteMask"},
      {addr::subPeq, "subPeq"},
      {addr::toneControl, "toneControl"},
      {addr::geqGain, "geqGain"},
      {addr::speakerFilterEnable, "speakerFilterEnable"},
      {addr::speakerSlopes, "speakerSlopes"},
      {addr::speakerPeqGain, "speakerPeqGain"},
      {addr::speakerPeqQ, "speakerPeqQ"},
      {addr::lowDelay, "lowDelay"},
      {addr::midDelay, "midDelay"},
      {addr::speakerFreq, "speakerFreq"},
      {addr::bandGain, "bandGain"},
      {addr::monitorLevel, "monitorLevel"},
      {addr::digitalPlayer1, "digitalPlayer1"},
      {addr::digitalPlayer2, "digitalPlayer2"},
      {addr::projectName, "projectName"},
      {addr::theaterName, "theaterName"},
      {addr::screenNumber, "screenNumber"},
      {addr::projectorModel, "projectorModel"},
      {addr::automationSystem, "automationSystem"},
      {addr::comments, "comments"},
      {addr::inputSource, "inputSource"},
      {addr::faderLevel, "faderLevel"},
      {addr::testSignalMask, "testSignalMask"},
      {addr::testSignalType, "testSignalType"},
      {addr::fadeTime, "fadeTime"},
      {addr::powerOnSource, "powerOnSource"},
      {addr::masterFlags, "masterFlags"},
      {addr::prologicMask, "prologicMask"},
      {addr::makerTag, "makerTag"},
  };
  for (const auto& [address, name] : addresses) {
    // Asserted before the lookup is dereferenced on the next line.
    ASSERT_NE(FindField(name), nullptr) << name;
    EXPECT_EQ(FindField(name)->address, address) << name;
  }
  // Together with the name lookups, this keeps the list complete: one entry per field.
  EXPECT_EQ(std::size(addresses), kFieldDefinition.size());

  ASSERT_EQ(FieldTable().size(), kFieldDefinition.size());
  // Equal data pointers show that FieldTable is a view over the definition's own storage, not a
  // separate copy that could drift from it.
  EXPECT_EQ(FieldTable().data(), kFieldDefinition.data());

  // edited counts the editable values visited. The final comparison with kEditableFields then
  // rules out editable rows that no field or member asks for.
  std::size_t edited = 0;
  // Marks each EditedField that some row's span names, so an EditedField without a row is caught
  // at the end.
  std::array<bool, kEditedFieldCount> spans{};
  // For a plain field, member is an empty string_view and the field's own rule is checked.
  const auto check = [&](const FieldSpec& field, std::string_view member, const EditRule& edit) {
    SCOPED_TRACE(std::string(field.name) + "." + std::string(member));
    const EditableField* row = FindEditable(field.name, member);
    // A value whose rule is not editable must have no editable row at all.
    if (!edit.editable()) {
      EXPECT_EQ(row, nullptr);
      return;
    }
    ++edited;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->rows, edit.rows);
    EXPECT_EQ(row->entries, edit.entries);
    EXPECT_EQ(row->low, edit.low);
    EXPECT_EQ(row->high, edit.high);
    EXPECT_EQ(row->step, edit.step);
    EXPECT_EQ(row->slider, edit.slider);
    EXPECT_EQ(row->singleBit, edit.singleBit);
    // The presence of a span is compared first, so *row->edited is only read when both sides have
    // one.
    ASSERT_EQ(row->edited.has_value(), edit.span.has_value());
    if (!edit.span) return;
    EXPECT_EQ(*row->edited, edit.span->field);
    spans[static_cast<std::size_t>(edit.span->field)] = true;
    // Every row and entry index is checked. The expected span starts at base plus stride times
    // index and has count bytes. For example, with base 100, stride 2 and index 3, it starts at
    // 106.
    for (int r = 0; r < edit.rows; ++r) {
      for (int i = 0; i < edit.entries; ++i) {
        const int index = EditIndexIn(field, r, i);
        const WriteSpan want{edit.span->kind, static_cast<std::uint16_t>(edit.span->base + edit.span->stride * index),
                             static_cast<std::uint16_t>(edit.span->count)};
        EXPECT_EQ(WriteSpanFor(edit.span->field, index), want) << r << "," << i;
      }
    }
  };
  for (const FieldSpec& field : kFieldDefinition) {
    // Records carry their rules on their members, so a record-level rule that is editable is
    // reported as a slip.
    if (field.members.empty()) {
      check(field, {}, field.edit);
    } else {
      EXPECT_FALSE(field.edit.editable()) << field.name << ": a record is edited through its members";
      for (const FieldMember& member : field.members) check(field, member.name, member.edit);
    }
  }
  // Every editable value visited found its own row. Equal counts then mean the editable table has
  // no rows beyond these.
  EXPECT_EQ(edited, std::size(kEditableFields));
  // Walks every EditedField value from 0 up to kEditedFieldCount - 1.
  for (std::size_t f = 0; f < kEditedFieldCount; ++f) EXPECT_TRUE(spans[f]) << "EditedField " << f << " has no row";
}

}  // namespace
}  // namespace mzr
