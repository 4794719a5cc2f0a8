/*
 * Opens the sound-card module on first request. Load tries two library paths in order and accepts
 * the first whose entry function returns an API of the expected version; otherwise it joins each
 * path's failure into one message. SoundCardModule runs Load once and gives every caller the same
 * API pointer and error.
 */
#include "measure/SoundCardModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace mzr {
namespace {

using Entry = const SoundCardModuleApi* (*)();

struct Loaded {
  const SoundCardModuleApi* api = nullptr;
  QString error;
};

Loaded Load() {
  // Beside the programs' bin folder (the build tree and the package alike), or beside the
  // program itself.
  const QString bin = QCoreApplication::applicationDirPath();
  const QStringList candidates{QDir(bin).filePath(QStringLiteral("../lib/mzr4700/libmzr4700-soundcard.so")),
                               QDir(bin).filePath(QStringLiteral("libmzr4700-soundcard.so"))};
  QStringList tried;
  for (const QString& path : candidates) {
    QLibrary library(QDir::cleanPath(path));
    if (!library.load()) {
      tried << library.errorString();
      continue;
    }
    const auto entry = reinterpret_cast<Entry>(library.resolve(kSoundCardModuleEntry));
    const SoundCardModuleApi* api = entry != nullptr ? entry() : nullptr;
    // A library with no entry symbol, a null API or another version is unloaded, and the next path
    // is tried.
    if (api == nullptr || api->version != kSoundCardModuleVersion) {
      tried << QStringLiteral("%1 is not this program's sound-card module").arg(library.fileName());
      library.unload();
      continue;
    }
    return {api, {}};  // stays loaded for the life of the process
  }
  return {nullptr, QStringLiteral("the sound-card module cannot be opened: ") + tried.join(QStringLiteral("; "))};
}

}  // namespace

const SoundCardModuleApi* SoundCardModule(QString* error) {
  // The language initialises this static once, even with concurrent callers, so a failed load is
  // never retried.
  static const Loaded loaded = Load();
  if (error != nullptr) *error = loaded.error;
  return loaded.api;
}

}  // namespace mzr
