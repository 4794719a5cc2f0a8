#pragma once
// Capture from a sound card or a sound server's source: 48 kHz, one channel, float samples,
// through the sound-card module (SoundCardModule.h), which this class opens on first use so
// that a process that never measures never loads Qt Multimedia. Devices are chosen by the id
// or the description the system lists them with (a PipeWire node name, a USB microphone's
// product name); no name is the system's default input.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "measure/AudioCapture.h"
#include "measure/SoundCardModule.h"

namespace mzr {

class SoundCardCapture final : public AudioCapture {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SoundCardCapture)

 public:
  explicit SoundCardCapture(QString deviceName, QObject* parent = nullptr);
  ~SoundCardCapture() override;

  // The inputs the system offers now, the default one marked; none when the module cannot
  // be opened (error, when given, says why).
  static QList<CaptureDevice> Devices(QString* error = nullptr);

  std::optional<QString> Start() override;
  void Stop() override;
  QString description() const override;

 private:
  void Receive(const QByteArray& bytes);

  QString m_deviceName;
  QString m_description;
  std::unique_ptr<SoundCardStream> m_stream;
  QByteArray m_partial;
};

}  // namespace mzr
