/*
 * Finds and loads the audio library on demand, hands out its function table, and turns sound paths
 * into addresses. The path given to useLibrary is read just once, inside the first engine() call,
 * so setting it later has no effect.
 */
#include "sounds/AudioEngine.h"

#include "platform/ProgramLibrary.h"

#include <QFile>

namespace {
QString libraryPath;
}

void KelvoAudio::useLibrary(const QString& path) { libraryPath = path; }

QUrl KelvoAudio::fileUrl(const QString& path) {
  // A resource path such as :/a.ogg becomes qrc:/a.ogg.
  return path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}

const KelvoAudioEngine* KelvoAudio::engine() {
  // The lambda runs once per process, so a failed load is kept as null too and is not tried again.
  static const KelvoAudioEngine* loaded = [] {
    // Beside the program as the kernel knows it, whether or not an application object exists.
    const QStringList places = libraryPath.isEmpty()
                                   ? ProgramLibrary::places(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                                            QStringLiteral(KELVO_AUDIO_ENGINE_NAME),
                                                            QStringLiteral(KELVO_AUDIO_ENGINE_FROM_PROGRAM))
                                   : QStringList{libraryPath};
    QString error;
    const auto entry =
        reinterpret_cast<KelvoAudioEngineEntry>(ProgramLibrary::resolve(places, KELVO_AUDIO_ENGINE_ENTRY, &error));
    if (!entry) {
      // An installation without it plays no sound; said once.
      qWarning("Kelvo: no sounds: the audio library: %s", qPrintable(error));
      return static_cast<const KelvoAudioEngine*>(nullptr);
    }
    return entry();
  }();
  return loaded;
}
