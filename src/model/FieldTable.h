#pragma once
// Every named field of the parameter image as data: name, device address, element size and
// count, record members, storage kind and the display text the program shows for it. The
// rows are the field definition's (model/FieldDefinition.h); this is their runtime side. Tools
// that list, print or compare images (the command-line companion) walk this table instead of
// knowing the layout themselves. The bytes no field names are listed by UncoveredBytes().

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/FieldDefinition.h"
#include "model/ParameterImage.h"

namespace mzr {

// The fields in address order.
std::span<const FieldSpec> FieldTable();
const FieldSpec* FindField(std::string_view name);

// Device addresses that no named field covers, ascending: bytes the program only carries.
std::vector<int> UncoveredBytes();

// One addressable value: an element of a field, or one member of a record element.
struct FieldElement {
  const FieldSpec* field = nullptr;
  const FieldMember* member = nullptr;  // set for record members
  int row = 0;
  int index = 0;
  int address = 0;
  int size = 0;
  FieldKind kind = FieldKind::u8;
  FieldFormat format = FieldFormat::number;

  // "outputLevel[2]", "geqGain[0][14]", "subPeq[1].qIndex", "modelName".
  std::string Name() const;
};

// Every value of one field, rows first, then elements, then members.
std::vector<FieldElement> ElementsOf(const FieldSpec& field);
// Every value of every field, in table order.
std::vector<FieldElement> AllElements();

// The stored number of a numeric element (u8, i8, u16, bits); nothing for ip, mac and text.
std::optional<int> StoredNumber(const ParameterImage& image, const FieldElement& element);
// The stored value as text: the number, the dotted or dashed address, or the raw GBK bytes
// of a text with bytes outside printable ASCII written as \xNN.
std::string StoredText(const ParameterImage& image, const FieldElement& element);
// The text the program shows for the value (UTF-8).
std::string DisplayText(const ParameterImage& image, const FieldElement& element);
// A text element's bytes before its terminator (GBK); empty for other kinds.
std::string TextBytesOf(const ParameterImage& image, const FieldElement& element);

}  // namespace mzr
