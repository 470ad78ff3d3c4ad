#pragma once
// Keys at once while a screen reader runs.
//
// Qt 6.4's accessibility bridge (an application event filter) offers every
// key from the window system to the AT-SPI registry and holds it until the
// registry answers whether the screen reader used it (at most 100 ms, then
// "keyEventError NoReply"); a busy screen reader makes every key late. This
// filter runs before Qt's: it tells the registry of the key as Qt does, but
// does not wait for the answer, and delivers the key at once. Keys the screen
// reader may take for its own commands still go Qt's waiting way (see
// mayBeTaken), so they never reach the program when it takes them.
// Without a screen reader (accessibility inactive) it does nothing.
#include <QList>
#include <QObject>
#include <QSet>

class QKeyEvent;

class ScreenReaderKeys : public QObject {
  Q_OBJECT

 public:
  // Installs the one filter of the process (again, kept first, whenever
  // accessibility turns on or the screen reader's listeners change).
  static void install();

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private slots:
  void listenersChanged();

 private:
  ScreenReaderKeys();
  void keepFirst();
  void followRegistry();
  bool waits(const QKeyEvent& key);
  static void tellRegistry(const QKeyEvent& key);

  QSet<quint64> waiting_;  // scan codes of keys pressed the waiting way, until their release
  bool afterCommand_ = false;
  bool followingRegistry_ = false;
  QList<const QEvent*> own_;  // our copies being delivered
};
