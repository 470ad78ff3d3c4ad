#pragma once
// Writes the browsers' host manifests again whenever a browser's own folder may
// have appeared: a browser run for the first time after the program started
// (or installed since) makes its folder then, and its extension can only reach
// the program once the manifest is in it. Watches the nearest existing folder
// on the way to each browser's folder (the configuration home, or the home
// above it), and the host folder of each browser that has one, so a manifest
// removed while the program runs is written again. Changes settle for
// kSettleSeconds before the manifests are written. Main thread only.
#include "platform/Clock.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <functional>

class NativeMessagingManifestWatcher : public QObject {
  Q_OBJECT
 public:
  // A browser writes a burst of files as it makes its folder: one write after it.
  static constexpr double kSettleSeconds = 1.0;
  // Writes the manifests (NativeMessagingManifests::installForInstalledBrowsers, as the start did).
  using Install = std::function<void()>;

  NativeMessagingManifestWatcher(QString configHome, Install install, Clock& clock, QObject* parent = nullptr);
  ~NativeMessagingManifestWatcher() override;

  // Writes the manifests now (a pending write is dropped) and watches again.
  void installNow();
  bool isPending() const { return settle_ != nullptr; }
  QStringList watchedFolders() const { return watcher_.directories(); }

  // The program's watcher, once the launch made one; else none.
  static NativeMessagingManifestWatcher* running();
  static void setRunning(NativeMessagingManifestWatcher* watcher);
  // What a session's start calls before it asks whether websites can be
  // blocked: the manifests are there for any browser folder made since.
  static void installBeforeReadinessCheck();

 private:
  void aim();
  void changed();

  QString configHome_;
  Install install_;
  Clock& clock_;
  QFileSystemWatcher watcher_;
  Timer settle_;
};
