/*
 * Turns the field definition into one addressable element per value and renders each element from
 * a ParameterImage, either as its raw stored form or as display text. ElementsOf expands a field
 * over rows, elements and record members, with MakeElement working out each address, size, kind
 * and format. AllElements joins these for every field, and UncoveredBytes marks the bytes they
 * touch. StoredNumber is the single numeric reader: StoredText and DisplayText both build on it,
 * and text and address kinds are read straight from the element's bytes.
 */
#include "model/FieldTable.h"

#include <array>
#include <cstdio>

#include "model/GbkCodec.h"
#include "model/ValueFormat.h"

namespace mzr {
namespace {

// English names as the program's captions show them.
constexpr std::array<std::string_view, 6> kPowerOnNames{
    "Digital OPT 1", "Digital OPT 2", "Digital COAX 1", "Digital COAX 2", "MIC", "Last Selected"};
// The position in each name table is the stored value that Lookup maps to that name.
constexpr std::array<std::string_view, 6> kTestSignalNames{"Pink", "120Hz", "500Hz", "1KHz", "5KHz", "10KHz"};
constexpr std::array<std::string_view, 5> kSlopeNames{"OFF", "12dB/OCT", "24dB/OCT", "36dB/OCT", "48dB/OCT"};
constexpr std::array<std::string_view, 13> kSpeakerQ{"0.27", "0.4",  "0.67",  "0.92",  "1.41", "2.14",  "2.87",
                                                     "4.32", "8.65", "14.42", "28.85", "57.71", "100.99"};

// Returns kUnknownValueText for any index outside the table. The negative test comes first because
// casting a negative int to size_t would wrap to a huge value.
template <std::size_t N>
std::string Lookup(const std::array<std::string_view, N>& names, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= N) return std::string(kUnknownValueText);
  return std::string(names[static_cast<std::size_t>(i)]);
}

// Writes the low bitCount bits, most significant first. For example, v = 5 with 8 bits gives
// "00000101".
std::string Binary(int v, int bitCount) {
  std::string text;
  for (int bit = bitCount - 1; bit >= 0; --bit) text += ((v >> bit) & 1) ? '1' : '0';
  return text;
}

std::span<const std::uint8_t> ElementBytes(const ParameterImage& image, const FieldElement& element) {
  return image.All().subspan(static_cast<std::size_t>(element.address), static_cast<std::size_t>(element.size));
}

FieldElement MakeElement(const FieldSpec& field, const FieldMember* member, int row, int index) {
  FieldElement e;
  e.field = &field;
  e.member = member;
  e.row = row;
  e.index = index;
  // The element's start is the field address plus the row and element offsets. With hypothetical
  // numbers, field.address 100, rowStride 28, elementSize 1, row 1 and index 14 give 100 + 28 + 14
  // = 142; a member then adds its own offset.
  e.address = field.address + row * field.rowStride + index * field.elementSize;
  if (member) {
    e.address += member->offset;
    // A member is two bytes only when it is u16; members of every other kind are taken as one
    // byte.
    e.size = member->kind == FieldKind::u16 ? 2 : 1;
    e.kind = member->kind;
    e.format = member->format;
  } else {
    e.size = field.elementSize;
    e.kind = field.kind;
    e.format = field.format;
  }
  return e;
}

}  // namespace

std::span<const FieldSpec> FieldTable() { return kFieldDefinition; }

const FieldSpec* FindField(std::string_view name) { return DefinitionOf(name); }

// Overlapping elements simply mark the same byte twice, so each address appears at most once in
// the result.
std::vector<int> UncoveredBytes() {
  std::array<bool, kImageSize> covered{};
  for (const auto& element : AllElements()) {
    for (int i = 0; i < element.size; ++i) covered[static_cast<std::size_t>(element.address + i)] = true;
  }
  std::vector<int> result;
  for (std::size_t a = 0; a < kImageSize; ++a) {
    if (!covered[a]) result.push_back(static_cast<int>(a));
  }
  return result;
}

std::string FieldElement::Name() const {
  std::string name(field->name);
  if (field->rows > 1) name += "[" + std::to_string(row) + "]";
  if (field->count > 1) name += "[" + std::to_string(index) + "]";
  if (member) name += "." + std::string(member->name);
  return name;
}

// A field with members yields rows × count × members elements, and one without yields rows ×
// count.
std::vector<FieldElement> ElementsOf(const FieldSpec& field) {
  std::vector<FieldElement> elements;
  for (int row = 0; row < field.rows; ++row) {
    for (int index = 0; index < field.count; ++index) {
      if (field.members.empty()) {
        elements.push_back(MakeElement(field, nullptr, row, index));
      } else {
        for (const auto& member : field.members) elements.push_back(MakeElement(field, &member, row, index));
      }
    }
  }
  return elements;
}

std::vector<FieldElement> AllElements() {
  std::vector<FieldElement> elements;
  for (const auto& field : kFieldDefinition) {
    auto more = ElementsOf(field);
    elements.insert(elements.end(), more.begin(), more.end());
  }
  return elements;
}

std::optional<int> StoredNumber(const ParameterImage& image, const FieldElement& element) {
  switch (element.kind) {
    case FieldKind::u8:
      return image.U8(element.address);
    case FieldKind::i8:
      return image.I8(element.address);
    case FieldKind::u16:
      return image.U16(element.address);
    case FieldKind::bits:
      // A bits element of two bytes is read as a little-endian u16, and any other size as a single
      // byte.
      return element.size == 2 ? image.U16(element.address) : image.U8(element.address);
    case FieldKind::ip:
    case FieldKind::mac:
    case FieldKind::text:
      break;
  }
  return std::nullopt;
}

std::string TextBytesOf(const ParameterImage& image, const FieldElement& element) {
  if (element.kind != FieldKind::text) return {};
  const auto bytes = ElementBytes(image, element);
  std::string text;
  for (const auto byte : bytes) {
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

std::string StoredText(const ParameterImage& image, const FieldElement& element) {
  // Every numeric kind returns the plain decimal number. ip and mac fall through to DisplayText,
  // which formats their bytes.
  if (const auto number = StoredNumber(image, element)) return std::to_string(*number);
  if (element.kind != FieldKind::text) return DisplayText(image, element);
  std::string escaped = "\"";
  for (const char c : TextBytesOf(image, element)) {
    const auto byte = static_cast<unsigned char>(c);
    // Only printable ASCII other than the quote and backslash is copied as it is. Any other byte,
    // such as 0xB0 or '"', becomes four characters like \xB0 or \x22, which is what the five-byte
    // buffer holds together with its terminator.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      escaped += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      escaped += hex;
    }
  }
  return escaped + "\"";
}

std::string DisplayText(const ParameterImage& image, const FieldElement& element) {
  // Kinds with no stored number (ip, mac, text) read as 0 here; their formats below take the bytes
  // directly instead of v.
  const int v = StoredNumber(image, element).value_or(0);
  switch (element.format) {
    case FieldFormat::number:
      return std::to_string(v);
    case FieldFormat::bits:
      return Binary(v, 8 * element.size);
    case FieldFormat::fader:
      return FormatFader(v);
    case FieldFormat::tenthsDb:
      return FormatTenthsDb(v);
    case FieldFormat::outputLevelDb:
      return FormatOutputLevelDb(v);
    case FieldFormat::halfDb:
      // Half-dB steps are scaled to tenths first, so v = 3 is passed as 15.
      return FormatTenthsDb(5 * v);
    case FieldFormat::q:
      return FormatQ(v);
    case FieldFormat::hz:
      return FormatHz(v);
    case FieldFormat::delayMs:
      return FormatDelayMs(v);
    case FieldFormat::monitorDb:
      return FormatMonitorDb(v);
    case FieldFormat::ip:
      return FormatIp(ElementBytes(image, element).first<4>());
    case FieldFormat::mac:
      return FormatMac(ElementBytes(image, element).first<6>());
    case FieldFormat::port:
      return FormatPort(static_cast<std::uint16_t>(v));
    case FieldFormat::bassCorner:
      return std::string(BassCornerLabel(v));
    case FieldFormat::trebleCorner:
      return std::string(TrebleCornerLabel(v));
    case FieldFormat::slope:
      return Lookup(kSlopeNames, v);
    case FieldFormat::speakerQ:
      return Lookup(kSpeakerQ, v);
    case FieldFormat::inputName:
      // Input names share the power-on name table but accept only values below kInputs; anything
      // else shows as unknown.
      return v < kInputs ? Lookup(kPowerOnNames, v) : std::string(kUnknownValueText);
    case FieldFormat::powerOnName:
      return Lookup(kPowerOnNames, v);
    case FieldFormat::testSignalName:
      return Lookup(kTestSignalNames, v);
    case FieldFormat::fadeTime:
      // Values 0 to 9 are shown one higher in seconds, so 4 gives "Fade Time 5S".
      return (v >= 0 && v <= 9) ? "Fade Time " + std::to_string(v + 1) + "S" : std::string(kUnknownValueText);
    case FieldFormat::text:
      // The GBK bytes before the terminator are converted to UTF-8 for display.
      return Utf8FromGbk(TextBytesOf(image, element));
  }
  return std::string(kUnknownValueText);
}

}  // namespace mzr
