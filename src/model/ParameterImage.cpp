/*
 * Holds the device's parameter image as a fixed array of kImageSize bytes. It provides
 * bounds-checked raw access, little-endian 16-bit values, IP and MAC addresses, record accessors
 * and the text slots. Record accessors take their element size and count from the field definition
 * and throw on a bad index. Text slots store GBK bytes with a width and a terminator rule, and a
 * compile-time check ties each slot to the definition's text field. ApplyNewProjectDefaults writes
 * the values a new project starts from through the setters.
 */
#include "model/ParameterImage.h"

#include <algorithm>
#include <stdexcept>

#include "model/GbkCodec.h"

namespace mzr {

// The banner ApplyNewProjectDefaults writes.
const std::string_view kDefaultBanner = "MZR4700 Digital Cinema Audio Processor by KORVEn";
// At 48 bytes, the banner fits its 64-byte slot together with a terminator.
static_assert(std::string_view("MZR4700 Digital Cinema Audio Processor by KORVEn").size() == 48);

namespace {

// SlotOf indexes this table by the TextField value, so the entries must follow the enumerators'
// order. The last column allows a slot to be filled to its full width without a zero, which is set
// here only for serialNumber.
constexpr std::array<TextSlot, 15> kSlots{{
    {"bannerText", addr::bannerText, 64, false},
    {"modelName", addr::modelName, 16, false},
    {"serialNumber", addr::serialNumber, 16, true},
    {"firmwareVersion", addr::firmwareVersion, 16, false},
    {"firmwareDate", addr::firmwareDate, 16, false},
    {"configToken", addr::configToken, 20, false},
    {"digitalPlayer1", addr::digitalPlayer1, 40, false},
    {"digitalPlayer2", addr::digitalPlayer2, 40, false},
    {"projectName", addr::projectName, 40, false},
    {"theaterName", addr::theaterName, 40, false},
    {"screenNumber", addr::screenNumber, 40, false},
    {"projectorModel", addr::projectorModel, 40, false},
    {"automationSystem", addr::automationSystem, 40, false},
    {"comments", addr::comments, 40, false},
    {"makerTag", addr::makerTag, 15, false},
}};

// Each slot is its text field of the definition: same name and address,
// at least the field's width, and ending before the next field begins (the token's slot
// holds two bytes past its named 18).
constexpr bool SlotsAgreeWithTheDefinition() {
  // Each slot must name a text field of the definition at the same address, be at least the
  // field's element size, and end no later than the next field's address.
  for (const TextSlot& slot : kSlots) {
    const int i = DefinitionIndex(slot.name);
    if (i < 0) return false;
    const FieldSpec& field = kFieldDefinition[static_cast<std::size_t>(i)];
    if (field.kind != FieldKind::text || field.address != slot.address || slot.width < field.elementSize) return false;
    const auto next = static_cast<std::size_t>(i) + 1;
    // The next definition entry bounds the slot, which relies on the definition being in address
    // order. The last field is bounded by the end of the image.
    const int end = next < kFieldDefinition.size() ? kFieldDefinition[next].address : static_cast<int>(kImageSize);
    if (slot.address + slot.width > end) return false;
  }
  // The counts must also match, so no text field of the definition is left without a slot.
  int texts = 0;
  for (const FieldSpec& field : kFieldDefinition) texts += field.kind == FieldKind::text ? 1 : 0;
  return texts == static_cast<int>(kSlots.size());
}
static_assert(SlotsAgreeWithTheDefinition(), "every text slot is its text field of the definition");

}  // namespace

// at() throws std::out_of_range for a TextField value past the table.
const TextSlot& SlotOf(TextField field) { return kSlots.at(static_cast<std::size_t>(field)); }

std::optional<std::span<const std::uint8_t>> ParameterImage::Bytes(std::size_t address, std::size_t count) const {
  // The check uses a subtraction instead of address + count so it cannot overflow. address ==
  // kImageSize with count 0 gives an empty span.
  if (address > kImageSize || count > kImageSize - address) return std::nullopt;
  return std::span<const std::uint8_t>(m_bytes).subspan(address, count);
}

bool ParameterImage::Store(std::size_t address, std::span<const std::uint8_t> data) {
  // Uses the same overflow-free bounds test as Bytes. On failure nothing is written.
  if (address > kImageSize || data.size() > kImageSize - address) return false;
  std::copy(data.begin(), data.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(address));
  return true;
}

// The fixed extent guarantees the size at compile time, so no check is needed.
void ParameterImage::ReplaceAll(std::span<const std::uint8_t, kImageSize> data) {
  std::copy(data.begin(), data.end(), m_bytes.begin());
}

std::uint16_t ParameterImage::U16(int address) const {
  // The low byte comes first: bytes 0x34 then 0x12 read as 0x1234.
  return static_cast<std::uint16_t>(U8(address) | (U8(address + 1) << 8));
}

void ParameterImage::SetU16(int address, std::uint16_t v) {
  SetU8(address, static_cast<std::uint8_t>(v & 0xFF));
  SetU8(address + 1, static_cast<std::uint8_t>(v >> 8));
}

// Every record and equalizer accessor passes its index through here, so a bad channel, band or
// section throws rather than touching a neighbouring field.
int ParameterImage::Index(int i, int count) {
  if (i < 0 || i >= count) throw std::out_of_range("parameter image index out of range");
  return i;
}

int ParameterImage::GeqAddress(int ch, int band) {
  // Each channel row is kGeqRowStride bytes apart, so channel 1, band 14 is at geqGain +
  // kGeqRowStride + 14.
  return addr::geqGain + kGeqRowStride * Index(ch, kChannelRows) + Index(band, kGeqBands);
}

Ip4 ParameterImage::Ip(int address) const {
  return {U8(address), U8(address + 1), U8(address + 2), U8(address + 3)};
}

void ParameterImage::SetIp(int address, const Ip4& ip) {
  for (int i = 0; i < 4; ++i) SetU8(address + i, ip[static_cast<std::size_t>(i)]);
}

Mac ParameterImage::macAddress() const {
  Mac mac{};
  for (int i = 0; i < 6; ++i) mac[static_cast<std::size_t>(i)] = U8(addr::macAddress + i);
  return mac;
}

void ParameterImage::setMacAddress(const Mac& mac) {
  for (int i = 0; i < 6; ++i) SetU8(addr::macAddress + i, mac[static_cast<std::size_t>(i)]);
}

SubPeq ParameterImage::subPeq(int k) const {
  // Record layout: freq is a u16 at +0, gain an i8 at +2 and qIndex a u8 at +3.
  const int base = addr::subPeq + ElementSizeOf("subPeq") * Index(k, CountOf("subPeq"));
  return {U16(base), I8(base + 2), U8(base + 3)};
}

void ParameterImage::setSubPeq(int k, const SubPeq& peq) {
  const int base = addr::subPeq + ElementSizeOf("subPeq") * Index(k, CountOf("subPeq"));
  SetU16(base, peq.freq);
  SetI8(base + 2, peq.gain);
  SetU8(base + 3, peq.qIndex);
}

ToneControl ParameterImage::toneControl(int ch) const {
  const int base = addr::toneControl + ElementSizeOf("toneControl") * Index(ch, CountOf("toneControl"));
  return {I8(base), U8(base + 1), I8(base + 2), U8(base + 3)};
}

void ParameterImage::setToneControl(int ch, const ToneControl& tone) {
  const int base = addr::toneControl + ElementSizeOf("toneControl") * Index(ch, CountOf("toneControl"));
  SetI8(base, tone.bassGain);
  SetU8(base + 1, tone.bassFreq);
  SetI8(base + 2, tone.trebleGain);
  SetU8(base + 3, tone.trebleFreq);
}

std::string ParameterImage::TextBytes(TextField field) const {
  const TextSlot& slot = SlotOf(field);
  const auto* begin = m_bytes.data() + slot.address;
  // The search stops at the slot width, so a slot with no zero, such as a serial number filling
  // all 16 bytes, is returned whole.
  const auto* end = std::find(begin, begin + slot.width, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

std::string ParameterImage::Text(TextField field) const { return Utf8FromGbk(TextBytes(field)); }

TextStoreResult ParameterImage::SetTextBytes(TextField field, std::string_view gbk) {
  const TextSlot& slot = SlotOf(field);
  // A zero inside the input would end the text early: keep only what comes before it.
  gbk = gbk.substr(0, std::min(gbk.find('\0'), gbk.size()));
  // One byte is kept for the terminator unless the slot may go without one.
  const std::size_t room = static_cast<std::size_t>(slot.width) - (slot.terminatorOptional ? 0 : 1);
  const std::size_t n = GbkPrefixLength(gbk, room);
  auto* dst = m_bytes.data() + slot.address;
  std::copy_n(gbk.data(), n, reinterpret_cast<char*>(dst));
  // A zero is written only when room is left. Bytes after it keep their previous contents.
  if (n < static_cast<std::size_t>(slot.width)) dst[n] = 0;
  // Cut reports input longer than what was stored. Text after an embedded zero was already dropped
  // above and does not count as cut.
  return n < gbk.size() ? TextStoreResult::Cut : TextStoreResult::Stored;
}

TextStoreResult ParameterImage::SetText(TextField field, std::string_view utf8) {
  const auto gbk = GbkFromUtf8(utf8);
  // When the text has no GBK form the image is left unchanged.
  if (!gbk) return TextStoreResult::Refused;
  return SetTextBytes(field, *gbk);
}

void ParameterImage::ApplyNewProjectDefaults() {
  // 1. Identity texts and tags.
  SetTextBytes(TextField::bannerText, kDefaultBanner);
  // The 17-byte token plus its zero fits the 20-byte slot.
  SetTextBytes(TextField::configToken, "MZR4700ConfigData");
  SetTextBytes(TextField::modelName, "MZR4700");
  SetTextBytes(TextField::serialNumber, "Ser:00000001");
  SetTextBytes(TextField::firmwareVersion, "V0.9");
  SetTextBytes(TextField::firmwareDate, "Nov  2 2010");
  SetTextBytes(TextField::makerTag, "KORVEn");

  // 2. Network block.
  setNetParam1(1);
  setNetParam2(38400);
  setMacAddress({76, 50, 192, 168, 0, 7});
  setIpAddress({192, 168, 0, 7});
  setSubnetMask({255, 255, 255, 0});
  setGateway({192, 168, 0, 1});
  setUdpPort(2305);

  // 3. Master block.
  setInputSource(0);
  // Fade time 4 is shown as "Fade Time 5S".
  setFadeTime(4);
  // Power-on source 5 is "Last Selected" in the name table.
  setPowerOnSource(5);
  setTestSignalMask(0);
  setTestSignalType(0);
  setMasterFlags(2);
  for (int i = 0; i < 8; ++i) setFaderLevel(i, 70);

  // 4. Input block.
  for (int i = 0; i < 8; ++i) setPresetLevel(i, 80);
  setPresetEnableMask(0);
  setMicRouteFlags(4);
  setSubLpfFreq(3);
  setSubLpfSlope(2);

  // 5. Outputs; muteMask is deliberately left as it is.
  for (int i = 0; i < kOutputSlots; ++i) {
    setOutputLevel(i, 44);
    setOutputDelay(i, 0);
  }
  setPolarityMask(0);

  // 6. Tone controls and graphic equalizer rows (byte 27 of each row is carried).
  for (int ch = 0; ch < kChannelRows; ++ch) {
    // The values are in record order: bass gain 0, bass corner 3, treble gain 0, treble corner 3.
    setToneControl(ch, {0, 3, 0, 3});
    for (int b = 0; b < kGeqBands; ++b) setGeqGain(ch, b, 0);
  }

  // 7. Subwoofer parametric sections.
  setSubPeq(0, {60, 0, 2});
  setSubPeq(1, {80, 0, 2});

  // 8. Speaker processor.
  setSpeakerFilterEnable(0);
  // A value of 255 sets every bit of the slope byte.
  setSpeakerSlopes(255);
  for (int k = 0; k < 6; ++k) {
    setSpeakerPeqGain(k, 0);
    setSpeakerPeqQ(k, 7);
  }
  setLowDelay(0);
  setMidDelay(0);
  constexpr std::array<std::uint16_t, 10> kSpeakerFreq{1000, 4500, 6000, 8000, 10000, 12000, 500, 4000, 5000, 12000};
  for (int k = 0; k < 10; ++k) setSpeakerFreq(k, kSpeakerFreq[static_cast<std::size_t>(k)]);
  for (int k = 0; k < 3; ++k) setBandGain(k, 12);

  // 9. Monitor mix.
  for (int i = 0; i < 12; ++i) setMonitorLevel(i, 0);

  // 10. Profile texts that New Project blanks; the others keep their contents.
  for (TextField f : {TextField::projectName, TextField::theaterName, TextField::screenNumber,
                      TextField::projectorModel, TextField::comments}) {
    // A single space is written, followed by a zero, rather than an empty text.
    SetTextBytes(f, " ");
  }
}

}  // namespace mzr
