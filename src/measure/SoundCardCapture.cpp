/*
 * Reads float samples from a stream opened through the sound-card module. Start closes any earlier
 * stream and resets the counters and leftover bytes. It then opens a new stream whose byte
 * callback feeds Receive and whose failure callback is queued back to this object. Receive joins
 * the bytes into whole floats and hands them on through Deliver.
 */
#include "measure/SoundCardCapture.h"

#include <QPointer>

#include <cstring>

namespace mzr {

SoundCardCapture::SoundCardCapture(QString deviceName, QObject* parent)
    : AudioCapture(parent), m_deviceName(std::move(deviceName)) {}

SoundCardCapture::~SoundCardCapture() { Stop(); }

QList<CaptureDevice> SoundCardCapture::Devices(QString* error) {
  const SoundCardModuleApi* module = SoundCardModule(error);
  return module != nullptr ? module->devices() : QList<CaptureDevice>{};
}

QString SoundCardCapture::description() const { return m_description.isEmpty() ? m_deviceName : m_description; }

std::optional<QString> SoundCardCapture::Start() {
  // Closes the old stream before a new one is opened.
  Stop();
  QString error;
  const SoundCardModuleApi* module = SoundCardModule(&error);
  if (module == nullptr) return error;
  ResetStats();
  m_partial.clear();
  // The QPointer turns null once this object is destroyed.
  QPointer<SoundCardCapture> self(this);
  SoundCardCallbacks callbacks;
  callbacks.bytes = [this](const QByteArray& bytes) { Receive(bytes); };
  // The stream is closed once it has returned from its own handling.
  callbacks.failed = [self](const QString& why) {
    QMetaObject::invokeMethod(
        self,
        [self, why] {
          self->Stop();
          emit self->failed(why);
        },
        Qt::QueuedConnection);
  };
  m_stream.reset(module->open(m_deviceName, std::move(callbacks), &error));
  if (!m_stream) return error;
  m_description = m_stream->description();
  return std::nullopt;
}

void SoundCardCapture::Stop() { m_stream.reset(); }

void SoundCardCapture::Receive(const QByteArray& bytes) {
  // Bytes short of a whole float wait in m_partial for the next call. For example, 2 leftover
  // bytes plus 9 new ones make 11: 8 bytes become two samples and 3 are kept.
  QByteArray all = m_partial + bytes;
  const qsizetype whole = all.size() / qsizetype(sizeof(float)) * qsizetype(sizeof(float));
  m_partial = all.mid(whole);
  if (whole == 0) return;
  QList<float> samples(whole / qsizetype(sizeof(float)));
  std::memcpy(samples.data(), all.constData(), static_cast<std::size_t>(whole));
  Deliver(samples, true);
}

}  // namespace mzr
