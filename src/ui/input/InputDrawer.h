#pragma once
// The input drawer's contents (the left side channel, "格式（输入设置）"): one framed box
// per input with its name, preset level bar, value text, scale and Preset box, the
// PROLOGIC II boxes of inputs 0 to 3 and the microphone routing group of input 4. The bars
// and the boxes are bound to their fields; the routing items keep their handler. Each stores
// into the image and sends through the context's edit operation.

#include <QWidget>

#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QSlider;

namespace mzr {

class SliderBinding;
class ToggleBinding;
struct UiContext;

class InputDrawer final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(InputDrawer)

 public:
  static constexpr int kInputCount = 5;
  static constexpr int kPrologicInputs = 4;  // the digital inputs 0..3
  static constexpr int kMicInput = 4;

  InputDrawer(UiContext& context, QWidget* parent = nullptr);

  // Step 2 of the refresh of every editor: preset bars and texts, Preset boxes, PROLOGIC II
  // boxes, microphone routing. Leaves refreshing as it finds it.
  void RefreshPresetSection();
  // The drawer's captions in the current language (the drawer's own caption is the window's).
  void ApplyLanguage();

  // The microphone routing items' handler (suiCheckGroup1Click): both items store the byte
  // together, and not while a test signal plays or a refresh runs.
  void OnMicRouteToggled();

  ToggleBinding* presetBinding(int input) const { return m_presetBindings[static_cast<std::size_t>(input)]; }
  ToggleBinding* prologicBinding(int input) const { return m_prologicBindings[static_cast<std::size_t>(input)]; }

 private:
  UiContext& m_context;
  std::array<QFrame*, kInputCount> m_boxes{};
  std::array<QLabel*, kInputCount> m_names{};
  std::array<QLabel*, kInputCount> m_levelTexts{};
  std::array<QSlider*, kInputCount> m_levelBars{};
  std::array<SliderBinding*, kInputCount> m_levelBindings{};
  std::array<QCheckBox*, kInputCount> m_presetBoxes{};
  std::array<QCheckBox*, kPrologicInputs> m_prologicBoxes{};
  // Bit `input` of the Preset mask and of the PROLOGIC II mask (suiCheckBox1Click,
  // suiCheckBox30Click). A refresh that changes a box stores the image's bit again and sends
  // the mask, as it always has: the bindings pass their echo on.
  std::array<ToggleBinding*, kInputCount> m_presetBindings{};
  std::array<ToggleBinding*, kPrologicInputs> m_prologicBindings{};
  QWidget* m_micRouting = nullptr;
  std::array<QCheckBox*, 2> m_micRouteItems{};  // 0 center, 1 surround
};

}  // namespace mzr
