#pragma once
// The maker's logo at the top right of the window. It only reports presses and releases;
// the window times the long press that opens the serial-number dialog.

#include <QWidget>

class QPainter;

namespace mzr {

class LogoImage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LogoImage)

 public:
  explicit LogoImage(QWidget* parent = nullptr);

  // Lays the build's picture of the name over a plate of the given size on p; false, drawing
  // nothing, where it does not fit (another size or scale factor, or no picture was made).
  static bool PaintDrawnName(QPainter& p, const QSize& size);

 signals:
  void pressed();
  void released();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace mzr
