#pragma once
// The sound-card side of capture lives in a module of its own (libmzr4700-soundcard.so, in
// lib/mzr4700 beside the programs' bin), opened the first time a sound card is listed or
// opened: a process that never measures never loads Qt Multimedia, the sound server's client
// libraries and the codecs they bring (about 3 MB resident and two dozen libraries for the
// window). Program and module are built together with the same compiler and Qt, so the
// interface passes Qt values; nothing here includes Qt Multimedia.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace mzr {

struct CaptureDevice {
  QString id;
  QString description;
  bool isDefault = false;
};

// An open input delivering 48 kHz mono float samples; closing it is deleting it.
class SoundCardStream {
 public:
  virtual ~SoundCardStream() = default;
  // The device as the system describes it.
  virtual QString description() const = 0;
};

struct SoundCardCallbacks {
  std::function<void(const QByteArray& bytes)> bytes;  // raw float samples, any length
  // The stream stopped on an error. Called from inside the stream's own handling: the owner
  // must not delete the stream before control returns to the event loop.
  std::function<void(const QString& why)> failed;
};

struct SoundCardModuleApi {
  int version;
  // The inputs the system offers now, the default one marked.
  QList<CaptureDevice> (*devices)();
  // The input by id or description (empty: the system's default), delivering through
  // callbacks on the calling thread's event loop; null with *error set when it cannot open.
  SoundCardStream* (*open)(const QString& device, SoundCardCallbacks callbacks, QString* error);
};

inline constexpr int kSoundCardModuleVersion = 1;
inline constexpr char kSoundCardModuleEntry[] = "mzr4700_sound_card_module";

// The module, opened on the first call (later calls give the same answer); null with *error
// saying where it was looked for when it cannot be opened.
const SoundCardModuleApi* SoundCardModule(QString* error = nullptr);

}  // namespace mzr
