#pragma once
// The one description of every named field of the 852-byte parameter image: one constexpr
// row per field with its device address, element size, count and rows, storage kind,
// display format, record members, the part of the window that shows it (its region) and, for
// the values an editor changes, the stored range and step, the slider that shows it and the
// span its editor sends. Everything else is derived from these rows: the device addresses
// (namespace addr), the field table (model/FieldTable.h), the editable rows
// (model/EditableFields.h) and WriteSpanFor (model/WriteSpan.h). The layout is checked when
// this header compiles: every element inside the image, no two elements on one byte, record
// members inside their record, every editor's span inside the image and holding every value
// that editor changes, one span per EditedField, every range ordered and inside its storage.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "model/ValueFormat.h"

namespace mzr {

inline constexpr std::size_t kImageSize = 852;

inline constexpr int kGeqRowStride = 28;
inline constexpr int kGeqBands = 27;
inline constexpr int kChannelRows = 7;   // rows of toneControl and geqGain
inline constexpr int kOutputSlots = 8;   // outputLevel, outputDelay and the output masks
inline constexpr int kInputs = 5;

// How an element is stored.
enum class FieldKind {
  u8,
  i8,
  u16,   // little-endian
  bits,  // a mask; 1 or 2 bytes (elementSize)
  ip,    // 4 bytes, first octet first
  mac,   // 6 bytes, first byte first
  text,  // GBK, zero-terminated inside its slot
};

// How an element is shown.
enum class FieldFormat {
  number,          // plain decimal
  bits,            // binary digits, highest bit first
  fader,           // FormatFader
  tenthsDb,        // FormatTenthsDb
  outputLevelDb,   // FormatOutputLevelDb
  halfDb,          // FormatTenthsDb of 5 v (half-dB steps)
  q,               // FormatQ
  hz,              // FormatHz
  delayMs,         // FormatDelayMs
  monitorDb,       // FormatMonitorDb
  ip,              // FormatIp
  mac,             // FormatMac
  port,            // FormatPort
  bassCorner,      // BassCornerLabel
  trebleCorner,    // TrebleCornerLabel
  slope,           // "OFF" or the slope item "12dB/OCT" .. "48dB/OCT"
  speakerQ,        // the speaker processor's quality-factor list
  inputName,       // "Digital OPT 1" .. "MIC"
  powerOnName,     // the input names and "Last Selected"
  testSignalName,  // "Pink", "120Hz" .. "10KHz"
  fadeTime,        // "Fade Time 1S" .. "Fade Time 10S"
  text,            // the text decoded from GBK
};

// The part of the window that shows a field (where the compare dialog takes the user).
enum class FieldRegion {
  tag,         // the fixed banner, token and maker tag: no control shows them
  identity,    // the unit's model, serial number and firmware lines (the profile form)
  network,     // the unit's network block (the device list)
  input,       // the input drawer: preset levels, enables, routing, surround mask
  subwoofer,   // the subwoofer page: low-pass and parametric sections
  output,      // the output drawer: levels, delays, polarity, mutes
  equalizer,   // the channel pages: tone controls and graphic equalizer
  speaker,     // the speaker processor: defaulted, carried and compared, never shown
  monitor,     // the monitor page
  profile,     // the profile form's texts
  master,      // the main window's master controls: source, faders, fade, power-on
  testSignal,  // the test-signal selector in the output drawer
};

enum class WriteKind { Write, BlockWrite };

// Fields that editors change; the index argument of WriteSpanFor is the output slot, channel
// row, input, section or band as the field needs (ignored where the span does not depend on
// it). Several rows may share one (subLpfFreq and subLpfSlope send the pair); their spans
// must then agree.
enum class EditedField {
  presetLevel,
  presetEnableMask,
  micRouteFlags,
  subLpf,              // subLpfFreq or subLpfSlope
  outputLevel,         // index: output slot
  outputDelay,         // index: output slot
  polarityMask,
  muteMask,
  subPeqFreqGain,      // index: section k
  subPeqQ,             // index: section k
  toneBass,            // index: channel row
  toneTreble,          // index: channel row
  geqGain,             // index: 28 * row + band
  monitorLevel,
  serialNumber,
  inputSource,
  faderLevel,
  testSignal,          // testSignalMask or testSignalType
  fadeTime,
  powerOnSource,
  masterFlags,
  prologicMask,
};
inline constexpr std::size_t kEditedFieldCount = static_cast<std::size_t>(EditedField::prologicMask) + 1;

// How a widget's slider stands for a field.
enum class SliderDirection {
  none,      // no slider shows the field
  upright,   // position = stored value (horizontal bars, the faders)
  inverted,  // vertical bar, position 0 at the top = the highest stored value
};

// The span an editor sends: address = base + stride * index, count bytes.
struct WriteSpanRule {
  EditedField field;
  WriteKind kind;
  int base;
  int stride;
  int count;
  friend constexpr bool operator==(const WriteSpanRule&, const WriteSpanRule&) = default;
};

// What an editor may do with a value. rows == 0: no editor changes it (carried).
struct EditRule {
  int rows = 0;     // rows an editor reaches (geqGain: the five full-range channels)
  int entries = 0;  // elements an editor reaches (outputs 6 and 7 are carried only)
  int low = 0;      // stored range
  int high = 0;
  int step = 1;     // smallest change, in stored units (1 = 0.1 dB for the gains)
  std::optional<WriteSpanRule> span;  // nothing: the image and the file only (profile texts)
  SliderDirection slider = SliderDirection::none;
  bool singleBit = false;  // 0 or exactly one bit (the test-signal outputs)

  constexpr bool editable() const { return rows > 0; }
};

struct FieldMember {
  std::string_view name;
  int offset;  // inside the record
  FieldKind kind;
  FieldFormat format;
  EditRule edit = {};

  constexpr int size() const { return kind == FieldKind::u16 ? 2 : 1; }
};

struct FieldSpec {
  std::string_view name;  // lowerCamel, as the image's accessors
  int address;            // device address of the first element
  int elementSize;        // bytes of one element (the whole record for records)
  int count;              // elements per row; 1 for a single value
  int rows;               // 1, or the channel rows of geqGain
  int rowStride;          // bytes from one row to the next (rows > 1 only)
  FieldKind kind;         // of a plain element (records: see members)
  FieldFormat format;
  std::span<const FieldMember> members;  // empty unless the element is a record
  FieldRegion region;
  EditRule edit = {};    // of a plain element (records: see members)

  constexpr bool isTable() const { return count > 1 || rows > 1; }
};

namespace definition {
using K = FieldKind;
using F = FieldFormat;
using R = FieldRegion;
using EF = EditedField;
inline constexpr SliderDirection kUp = SliderDirection::upright;
inline constexpr SliderDirection kDown = SliderDirection::inverted;
inline constexpr SliderDirection kNone = SliderDirection::none;
inline constexpr WriteKind kWrite = WriteKind::Write;
inline constexpr WriteKind kBlock = WriteKind::BlockWrite;

// An editor's rule: reached rows and entries, range, and the span it sends.
constexpr EditRule Edits(int rows, int entries, int low, int high, WriteSpanRule span,
                          SliderDirection slider = kNone, bool singleBit = false) {
  return {rows, entries, low, high, 1, span, slider, singleBit};
}
// A text kept in the image and the project file, never sent on its own.
inline constexpr EditRule kKeptText{1, 1, 0, 0, 1, std::nullopt};

constexpr FieldSpec Single(std::string_view name, int address, int size, K kind, F format, R region,
                           EditRule edit = {}) {
  return {name, address, size, 1, 1, 0, kind, format, {}, region, edit};
}
constexpr FieldSpec Table(std::string_view name, int address, int size, int count, K kind, F format, R region,
                          EditRule edit = {}) {
  return {name, address, size, count, 1, 0, kind, format, {}, region, edit};
}
constexpr FieldSpec Text(std::string_view name, int address, int width, R region, EditRule edit = {}) {
  return {name, address, width, 1, 1, 0, K::text, F::text, {}, region, edit};
}

// Subwoofer parametric sections: 2 records of 4 bytes at 216.
inline constexpr std::array<FieldMember, 3> kSubPeqMembers{{
    {"freq", 0, K::u16, F::hz, Edits(1, 2, 20, 120, {EF::subPeqFreqGain, kWrite, 216, 4, 3}, kUp)},
    {"gain", 2, K::i8, F::tenthsDb, Edits(1, 2, -120, 30, {EF::subPeqFreqGain, kWrite, 216, 4, 3}, kDown)},
    {"qIndex", 3, K::u8, F::q, Edits(1, 2, 0, 38, {EF::subPeqQ, kWrite, 216, 4, 4}, kUp)},
}};

// Tone controls: 7 records of 4 bytes at 224; bass and treble each send their own pair.
inline constexpr std::array<FieldMember, 4> kToneMembers{{
    {"bassGain", 0, K::i8, F::tenthsDb, Edits(1, 5, -60, 60, {EF::toneBass, kWrite, 224, 4, 2}, kDown)},
    {"bassFreq", 1, K::u8, F::bassCorner, Edits(1, 5, 0, kBassCorners - 1, {EF::toneBass, kWrite, 224, 4, 2}, kUp)},
    {"trebleGain", 2, K::i8, F::tenthsDb, Edits(1, 5, -60, 60, {EF::toneTreble, kWrite, 226, 4, 2}, kDown)},
    {"trebleFreq", 3, K::u8, F::trebleCorner,
     Edits(1, 5, 0, kTrebleCorners - 1, {EF::toneTreble, kWrite, 226, 4, 2}, kUp)},
}};

// The fields in address order. Bytes no row names (152..165, 184..185, byte 27 of each
// equalizer row, 465, 501) are carried unchanged.
inline constexpr FieldSpec kFields[] = {
    Text("bannerText", 0, 64, R::tag),
    Text("modelName", 64, 16, R::identity),
    Text("serialNumber", 80, 16, R::identity, Edits(1, 1, 0, 0, {EF::serialNumber, kBlock, 80, 0, 16})),
    Text("firmwareVersion", 96, 16, R::identity),
    Text("firmwareDate", 112, 16, R::identity),
    Single("netParam1", 128, 2, K::u16, F::number, R::network),
    Single("netParam2", 130, 2, K::u16, F::number, R::network),
    Single("macAddress", 132, 6, K::mac, F::mac, R::network),
    Single("ipAddress", 138, 4, K::ip, F::ip, R::network),
    Single("subnetMask", 142, 4, K::ip, F::ip, R::network),
    Single("gateway", 146, 4, K::ip, F::ip, R::network),
    Single("udpPort", 150, 2, K::u16, F::port, R::network),
    // The token is 17 characters and its zero; the last two bytes of its 20-byte slot are
    // never written by the program and are carried like the other unnamed bytes.
    Text("configToken", 166, 18, R::tag),
    Table("presetLevel", 186, 1, 8, K::u8, F::fader, R::input,
          Edits(1, 5, 0, 100, {EF::presetLevel, kWrite, 186, 0, 5}, kUp)),
    Single("presetEnableMask", 194, 1, K::bits, F::bits, R::input,
           Edits(1, 1, 0, 31, {EF::presetEnableMask, kWrite, 194, 0, 1})),
    Single("micRouteFlags", 195, 1, K::bits, F::bits, R::input,
           Edits(1, 1, 0, 7, {EF::micRouteFlags, kWrite, 195, 0, 1})),
    Single("subLpfFreq", 196, 1, K::u8, F::bassCorner, R::subwoofer,
           Edits(1, 1, 0, 10, {EF::subLpf, kWrite, 196, 0, 2}, kUp)),
    Single("subLpfSlope", 197, 1, K::u8, F::slope, R::subwoofer, Edits(1, 1, 0, 4, {EF::subLpf, kWrite, 196, 0, 2})),
    Table("outputLevel", 198, 1, kOutputSlots, K::u8, F::outputLevelDb, R::output,
          Edits(1, 6, 0, 60, {EF::outputLevel, kWrite, 198, 1, 1}, kDown)),
    Table("outputDelay", 206, 1, kOutputSlots, K::u8, F::delayMs, R::output,
          Edits(1, 6, 0, 200, {EF::outputDelay, kWrite, 206, 1, 1}, kDown)),
    Single("polarityMask", 214, 1, K::bits, F::bits, R::output,
           Edits(1, 1, 0, 255, {EF::polarityMask, kWrite, 214, 0, 1})),
    Single("muteMask", 215, 1, K::bits, F::bits, R::output, Edits(1, 1, 0, 255, {EF::muteMask, kWrite, 215, 0, 1})),
    {"subPeq", 216, 4, 2, 1, 0, K::u8, F::number, kSubPeqMembers, R::subwoofer},
    {"toneControl", 224, 4, kChannelRows, 1, 0, K::u8, F::number, kToneMembers, R::equalizer},
    {"geqGain", 252, 1, kGeqBands, kChannelRows, kGeqRowStride, K::i8, F::tenthsDb, {}, R::equalizer,
     Edits(5, kGeqBands, -60, 60, {EF::geqGain, kWrite, 252, 1, 1}, kDown)},
    Single("speakerFilterEnable", 448, 2, K::bits, F::bits, R::speaker),
    Single("speakerSlopes", 450, 1, K::bits, F::bits, R::speaker),
    Table("speakerPeqGain", 451, 1, 6, K::i8, F::tenthsDb, R::speaker),
    Table("speakerPeqQ", 457, 1, 6, K::u8, F::speakerQ, R::speaker),
    Single("lowDelay", 463, 1, K::u8, F::number, R::speaker),
    Single("midDelay", 464, 1, K::u8, F::number, R::speaker),
    Table("speakerFreq", 466, 2, 10, K::u16, F::hz, R::speaker),
    Table("bandGain", 486, 1, 3, K::i8, F::halfDb, R::speaker),
    // A monitor change sends the whole table.
    Table("monitorLevel", 489, 1, 12, K::u8, F::monitorDb, R::monitor,
          Edits(1, 6, 0, 70, {EF::monitorLevel, kWrite, 489, 0, 12}, kDown)),
    Text("digitalPlayer1", 502, 40, R::profile, kKeptText),
    Text("digitalPlayer2", 542, 40, R::profile, kKeptText),
    Text("projectName", 582, 40, R::profile, kKeptText),
    Text("theaterName", 622, 40, R::profile, kKeptText),
    Text("screenNumber", 662, 40, R::profile, kKeptText),
    Text("projectorModel", 702, 40, R::profile, kKeptText),
    Text("automationSystem", 742, 40, R::profile, kKeptText),
    Text("comments", 782, 40, R::profile, kKeptText),
    // An input change also carries faders 0..3.
    Single("inputSource", 822, 1, K::u8, F::inputName, R::master,
           Edits(1, 1, 0, kInputs - 1, {EF::inputSource, kWrite, 822, 0, 5})),
    Table("faderLevel", 823, 1, 8, K::u8, F::fader, R::master,
          Edits(1, 5, 0, 100, {EF::faderLevel, kWrite, 823, 0, 8}, kUp)),
    Single("testSignalMask", 831, 1, K::bits, F::bits, R::testSignal,
           Edits(1, 1, 0, 128, {EF::testSignal, kWrite, 831, 0, 2}, kNone, true)),
    Single("testSignalType", 832, 1, K::u8, F::testSignalName, R::testSignal,
           Edits(1, 1, 0, 5, {EF::testSignal, kWrite, 831, 0, 2})),
    Single("fadeTime", 833, 1, K::u8, F::fadeTime, R::master, Edits(1, 1, 0, 9, {EF::fadeTime, kBlock, 833, 0, 1})),
    Single("powerOnSource", 834, 1, K::u8, F::powerOnName, R::master,
           Edits(1, 1, 0, 5, {EF::powerOnSource, kBlock, 834, 0, 1})),
    Single("masterFlags", 835, 1, K::bits, F::bits, R::master,
           Edits(1, 1, 0, 3, {EF::masterFlags, kWrite, 835, 0, 1})),
    Single("prologicMask", 836, 1, K::bits, F::bits, R::input,
           Edits(1, 1, 0, 15, {EF::prologicMask, kWrite, 836, 0, 1})),
    Text("makerTag", 837, 15, R::tag),
};
}  // namespace definition

// The definition rows, in address order.
inline constexpr std::span<const FieldSpec> kFieldDefinition{definition::kFields};

// The index of a field's row, or -1. Indexes, not pointers, so that every compiler,
// sanitizers included, evaluates the compile-time lookups and checks.
constexpr int DefinitionIndex(std::string_view name) {
  for (std::size_t i = 0; i < kFieldDefinition.size(); ++i) {
    if (kFieldDefinition[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The row of a field, or nothing.
inline const FieldSpec* DefinitionOf(std::string_view name) {
  const int i = DefinitionIndex(name);
  return i < 0 ? nullptr : &kFieldDefinition[static_cast<std::size_t>(i)];
}

// The device address of a field that must exist: a wrong name stops the build.
consteval int AddressOf(std::string_view name) {
  const int i = DefinitionIndex(name);
  if (i < 0) throw "no field of that name";
  return kFieldDefinition[static_cast<std::size_t>(i)].address;
}

// The elements per row and the bytes per element of a field that must exist (the image's
// accessors check their index against these).
consteval int CountOf(std::string_view name) {
  const int i = DefinitionIndex(name);
  if (i < 0) throw "no field of that name";
  return kFieldDefinition[static_cast<std::size_t>(i)].count;
}
consteval int ElementSizeOf(std::string_view name) {
  const int i = DefinitionIndex(name);
  if (i < 0) throw "no field of that name";
  return kFieldDefinition[static_cast<std::size_t>(i)].elementSize;
}

// Device addresses of every named field (and of the record bases), from the definition.
namespace addr {
inline constexpr int bannerText = AddressOf("bannerText");
inline constexpr int modelName = AddressOf("modelName");
inline constexpr int serialNumber = AddressOf("serialNumber");
inline constexpr int firmwareVersion = AddressOf("firmwareVersion");
inline constexpr int firmwareDate = AddressOf("firmwareDate");
inline constexpr int netParam1 = AddressOf("netParam1");
inline constexpr int netParam2 = AddressOf("netParam2");
inline constexpr int macAddress = AddressOf("macAddress");
inline constexpr int ipAddress = AddressOf("ipAddress");
inline constexpr int subnetMask = AddressOf("subnetMask");
inline constexpr int gateway = AddressOf("gateway");
inline constexpr int udpPort = AddressOf("udpPort");
inline constexpr int configToken = AddressOf("configToken");
inline constexpr int presetLevel = AddressOf("presetLevel");
inline constexpr int presetEnableMask = AddressOf("presetEnableMask");
inline constexpr int micRouteFlags = AddressOf("micRouteFlags");
inline constexpr int subLpfFreq = AddressOf("subLpfFreq");
inline constexpr int subLpfSlope = AddressOf("subLpfSlope");
inline constexpr int outputLevel = AddressOf("outputLevel");
inline constexpr int outputDelay = AddressOf("outputDelay");
inline constexpr int polarityMask = AddressOf("polarityMask");
inline constexpr int muteMask = AddressOf("muteMask");
inline constexpr int subPeq = AddressOf("subPeq");              // 2 records of 4 bytes: freq u16, gain i8, qIndex u8
inline constexpr int toneControl = AddressOf("toneControl");    // 7 records: bassGain, bassFreq, trebleGain, trebleFreq
inline constexpr int geqGain = AddressOf("geqGain");            // 7 rows of 28 bytes, bands 0..26, byte 27 carried
inline constexpr int speakerFilterEnable = AddressOf("speakerFilterEnable");
inline constexpr int speakerSlopes = AddressOf("speakerSlopes");
inline constexpr int speakerPeqGain = AddressOf("speakerPeqGain");
inline constexpr int speakerPeqQ = AddressOf("speakerPeqQ");
inline constexpr int lowDelay = AddressOf("lowDelay");
inline constexpr int midDelay = AddressOf("midDelay");
inline constexpr int speakerFreq = AddressOf("speakerFreq");
inline constexpr int bandGain = AddressOf("bandGain");
inline constexpr int monitorLevel = AddressOf("monitorLevel");
inline constexpr int digitalPlayer1 = AddressOf("digitalPlayer1");
inline constexpr int digitalPlayer2 = AddressOf("digitalPlayer2");
inline constexpr int projectName = AddressOf("projectName");
inline constexpr int theaterName = AddressOf("theaterName");
inline constexpr int screenNumber = AddressOf("screenNumber");
inline constexpr int projectorModel = AddressOf("projectorModel");
inline constexpr int automationSystem = AddressOf("automationSystem");
inline constexpr int comments = AddressOf("comments");
inline constexpr int inputSource = AddressOf("inputSource");
inline constexpr int faderLevel = AddressOf("faderLevel");
inline constexpr int testSignalMask = AddressOf("testSignalMask");
inline constexpr int testSignalType = AddressOf("testSignalType");
inline constexpr int fadeTime = AddressOf("fadeTime");
inline constexpr int powerOnSource = AddressOf("powerOnSource");
inline constexpr int masterFlags = AddressOf("masterFlags");
inline constexpr int prologicMask = AddressOf("prologicMask");
inline constexpr int makerTag = AddressOf("makerTag");
}  // namespace addr

// The index WriteSpanFor takes for the element at row, index of field: 28 * row + band for
// the equalizer rows, else the entry.
constexpr int EditIndexIn(const FieldSpec& field, int row, int index) {
  return field.rows > 1 ? field.rowStride * row + index : index;
}

// One value an editor changes: a plain element of field, or one member of its records.
struct EditedValue {
  std::string_view member;  // empty for a plain element
  int offset;               // inside the element
  int size;
  FieldKind kind;
  EditRule edit;
};

// Calls visit(field, value) for every value an editor changes, in definition order (a
// record's members in member order).
template <typename Visit>
constexpr void ForEachEdit(Visit&& visit) {
  for (const FieldSpec& field : kFieldDefinition) {
    if (field.members.empty()) {
      if (field.edit.editable()) visit(field, EditedValue{{}, 0, field.elementSize, field.kind, field.edit});
    } else {
      for (const FieldMember& member : field.members) {
        if (member.edit.editable()) {
          visit(field, EditedValue{member.name, member.offset, member.size(), member.kind, member.edit});
        }
      }
    }
  }
}

namespace detail {

constexpr int ElementAddressOf(const FieldSpec& field, int offset, int row, int index) {
  return field.address + row * field.rowStride + index * field.elementSize + offset;
}

// Every element of every field inside the image, no byte named twice, in address order.
constexpr bool LayoutIsSound() {
  std::array<bool, kImageSize> used{};
  int previous = -1;
  const auto take = [&](int at, int size) {
    if (at < 0 || size <= 0 || at + size > static_cast<int>(kImageSize)) return false;
    for (int i = 0; i < size; ++i) {
      if (used[static_cast<std::size_t>(at + i)]) return false;
      used[static_cast<std::size_t>(at + i)] = true;
    }
    return true;
  };
  for (const FieldSpec& field : kFieldDefinition) {
    if (field.name.empty() || field.address <= previous || field.elementSize <= 0 || field.count <= 0 ||
        field.rows <= 0 || (field.rows > 1 && field.rowStride < field.count * field.elementSize)) {
      return false;
    }
    previous = field.address;
    for (int row = 0; row < field.rows; ++row) {
      for (int index = 0; index < field.count; ++index) {
        if (field.members.empty()) {
          if (!take(ElementAddressOf(field, 0, row, index), field.elementSize)) return false;
          continue;
        }
        for (const FieldMember& member : field.members) {
          if (member.offset < 0 || member.offset + member.size() > field.elementSize) return false;
          if (!take(ElementAddressOf(field, member.offset, row, index), member.size())) return false;
        }
      }
    }
  }
  return true;
}

// Two fields with one name would make every lookup by name find the first.
constexpr bool NamesAreUnique() {
  for (std::size_t i = 0; i < kFieldDefinition.size(); ++i) {
    if (DefinitionIndex(kFieldDefinition[i].name) != static_cast<int>(i)) return false;
  }
  return true;
}

// Ordered, on its step, inside the element's storage, reaching no more rows and entries than
// the field holds; the single-bit rule only on a range of bits from 0; a span for every
// number an editor changes (texts other than the serial number stay in the image).
constexpr bool EditIsSound(const FieldSpec& field, const EditedValue& value) {
  const EditRule& edit = value.edit;
  if (edit.rows > field.rows || edit.entries <= 0 || edit.entries > field.count || edit.step <= 0) return false;
  if (edit.low > edit.high || (edit.high - edit.low) % edit.step != 0) return false;
  int low = 0;
  int high = 255;
  if (value.kind == FieldKind::i8) low = -128, high = 127;
  if (value.kind == FieldKind::u16 || (value.kind == FieldKind::bits && value.size == 2)) high = 0xFFFF;
  if (value.kind == FieldKind::text) high = 0;
  if (value.kind == FieldKind::ip || value.kind == FieldKind::mac) return false;
  if (edit.low < low || edit.high > high) return false;
  if (value.kind != FieldKind::text && !edit.span) return false;
  return !edit.singleBit || (edit.low == 0 && edit.high > 0 && (edit.high & (edit.high - 1)) == 0);
}

// The span an editor sends lies inside the image and holds every element the editor changes.
constexpr bool SpanHoldsWhatItChanges(const FieldSpec& field, const EditedValue& value) {
  if (!value.edit.span) return true;
  const WriteSpanRule& rule = *value.edit.span;
  if (rule.count <= 0 || rule.base < 0 || rule.stride < 0) return false;
  for (int row = 0; row < value.edit.rows; ++row) {
    for (int index = 0; index < value.edit.entries; ++index) {
      const int first = rule.base + rule.stride * EditIndexIn(field, row, index);
      const int at = ElementAddressOf(field, value.offset, row, index);
      if (first + rule.count > static_cast<int>(kImageSize)) return false;
      if (at < first || at + value.size > first + rule.count) return false;
    }
  }
  return true;
}

template <typename Check>
constexpr bool EveryEdit(Check check) {
  bool ok = true;
  ForEachEdit([&](const FieldSpec& field, const EditedValue& value) {
    if (!check(field, value)) ok = false;
  });
  return ok;
}

// One span per EditedField: every EditedField named by some row, and the rows that share one
// send the same span.
constexpr std::array<WriteSpanRule, kEditedFieldCount> SpanRules() {
  std::array<WriteSpanRule, kEditedFieldCount> rules{};
  std::array<bool, kEditedFieldCount> seen{};
  ForEachEdit([&](const FieldSpec&, const EditedValue& value) {
    if (!value.edit.span) return;
    const WriteSpanRule& rule = *value.edit.span;
    const auto f = static_cast<std::size_t>(rule.field);
    if (seen[f] && !(rules[f] == rule)) throw "rows sharing an EditedField send different spans";
    rules[f] = rule;
    seen[f] = true;
  });
  for (bool s : seen) {
    if (!s) throw "an EditedField without a row";
  }
  return rules;
}

}  // namespace detail

static_assert(detail::LayoutIsSound(),
              "every element lies inside the 852 bytes, no byte is named twice, members inside their record");
static_assert(detail::NamesAreUnique(), "a field has one row");
static_assert(detail::EveryEdit(detail::EditIsSound),
              "every editor's range is ordered, on its step and inside its storage and reach");
static_assert(detail::EveryEdit(detail::SpanHoldsWhatItChanges),
              "every editor's span lies inside the image and holds each value it changes");

// The span each editor sends, by EditedField, from the definition rows.
inline constexpr std::array<WriteSpanRule, kEditedFieldCount> kWriteSpanRules = detail::SpanRules();

}  // namespace mzr
