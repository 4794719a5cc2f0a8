#pragma once

#include <QComboBox>

namespace mzr {

// A drop-down choice whose list is made when the list is first opened. QComboBox makes its
// drop-down (a popup window holding a list view) on the first change of its face, and the skin
// gives every choice its face as the choice is first shown: the fade-time box's list, which
// nobody had opened yet, cost the window half a megabyte and about a millisecond before its
// first frame. A change of face before the box is first shown is held back until the list
// opens; every other change goes to QComboBox as it comes.
class ChoiceBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool m_shown = false;
  bool m_faceHeldBack = false;
};

}  // namespace mzr
