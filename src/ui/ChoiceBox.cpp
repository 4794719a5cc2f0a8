#include "ui/ChoiceBox.h"

#include <QEvent>

namespace mzr {

void ChoiceBox::changeEvent(QEvent* event) {
  // QComboBox drops its size hint on a change of face and gives the face to its list, making
  // the list. Before the first show the size hint is dropped anyway (the box sizes itself to
  // its contents on that show), so only the list's face is left, for when the list opens.
  if (event->type() == QEvent::FontChange && !m_shown && sizeAdjustPolicy() == AdjustToContentsOnFirstShow) {
    m_faceHeldBack = true;
    QWidget::changeEvent(event);
    return;
  }
  QComboBox::changeEvent(event);
}

void ChoiceBox::showEvent(QShowEvent* event) {
  m_shown = true;
  QComboBox::showEvent(event);
}

void ChoiceBox::showPopup() {
  if (m_faceHeldBack) {
    m_faceHeldBack = false;
    QEvent faceChanged(QEvent::FontChange);
    QComboBox::changeEvent(&faceChanged);
  }
  QComboBox::showPopup();
}

}  // namespace mzr
