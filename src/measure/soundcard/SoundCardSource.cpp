// The sound-card module: Qt Multimedia's QAudioSource in push mode (on Linux it reaches
// PulseAudio and PipeWire's PulseAudio service), 48 kHz, one channel, float samples, the
// server converting whatever the device has. Devices are chosen by the id or the description
// the system lists them with (a PipeWire node name, a USB microphone's product name); no name
// is the system's default input.

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>

#include <memory>
#include <optional>

#include "measure/SoundCardModule.h"

namespace mzr {
namespace {

constexpr int kSampleRate = 48000;

class SoundCardSource final : public QObject, public SoundCardStream {
 public:
  SoundCardSource(const QAudioDevice& device, SoundCardCallbacks callbacks)
      : m_device(device), m_callbacks(std::move(callbacks)) {}
  ~SoundCardSource() override {
    if (m_source) {
      m_source->disconnect(this);
      m_source->stop();
    }
  }

  QString description() const override { return m_device.description(); }

  std::optional<QString> Start() {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isFormatSupported(format)) {
      return QStringLiteral("%1 cannot deliver 48 kHz mono float samples").arg(m_device.description());
    }
    m_source = std::make_unique<QAudioSource>(m_device, format);
    // A quarter of a second of buffering: a loaded machine loses nothing, and the display
    // still follows within a reading or two.
    m_source->setBufferSize(kSampleRate / 4 * static_cast<int>(sizeof(float)));
    QIODevice* io = m_source->start();
    if (io == nullptr || m_source->error() != QAudio::NoError) {
      return QStringLiteral("cannot open %1 (error %2)").arg(m_device.description()).arg(int(m_source->error()));
    }
    connect(io, &QIODevice::readyRead, this, [this, io] {
      const QByteArray bytes = io->readAll();
      if (!bytes.isEmpty()) m_callbacks.bytes(bytes);
    });
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
      if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError) {
        const QString why = QStringLiteral("%1 stopped (error %2)").arg(m_device.description()).arg(int(m_source->error()));
        m_source->disconnect(this);
        m_callbacks.failed(why);  // the owner deletes this stream later, never from here
      }
    });
    return std::nullopt;
  }

 private:
  QAudioDevice m_device;
  SoundCardCallbacks m_callbacks;
  std::unique_ptr<QAudioSource> m_source;
};

QList<CaptureDevice> Devices() {
  QList<CaptureDevice> out;
  const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
  for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
    out.push_back({QString::fromUtf8(device.id()), device.description(), device.id() == fallback.id()});
  }
  return out;
}

SoundCardStream* Open(const QString& name, SoundCardCallbacks callbacks, QString* error) {
  QAudioDevice device;
  if (name.isEmpty()) {
    device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
      *error = QStringLiteral("this system has no audio input");
      return nullptr;
    }
  } else {
    // The id first (it is unique), then the description as the list shows it.
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& d : inputs) {
      if (QString::fromUtf8(d.id()) == name) device = d;
    }
    for (const QAudioDevice& d : inputs) {
      if (device.isNull() && d.description() == name) device = d;
    }
    if (device.isNull()) {
      *error = QStringLiteral("no audio input named \"%1\" (--list-devices lists them)").arg(name);
      return nullptr;
    }
  }
  auto source = std::make_unique<SoundCardSource>(device, std::move(callbacks));
  if (const auto why = source->Start()) {
    *error = *why;
    return nullptr;
  }
  return source.release();
}

constexpr SoundCardModuleApi kApi{kSoundCardModuleVersion, &Devices, &Open};

}  // namespace
}  // namespace mzr

extern "C" Q_DECL_EXPORT const mzr::SoundCardModuleApi* mzr4700_sound_card_module() { return &mzr::kApi; }
