#pragma once
// Keys at once while a screen reader runs.
//
// Qt 6.4's accessibility bridge (an application event filter) offers every
// key from the window system to the AT-SPI registry and holds it until the
// registry answers whether the screen reader used it (at most 100 ms, then
// "keyEventError NoReply" and the key goes on, used or not); a busy screen
// reader makes every key late. This filter runs before Qt's: it tells the
// registry of each key as Qt does, and delivers an ordinary key at once,
// without waiting for the answer. A key the screen reader may take for its
// own commands, or a key pressed while the keys rest on no control (see
// waits), is held until the answer, as Qt would hold it,
// and reaches the program only when the screen reader did not use it, or
// when no answer came in Qt's own time.
// It tells the registry of keys only while a listener is registered there, as
// Qt's bridge does; otherwise (accessibility inactive, or on with nothing
// listening) it does nothing.
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <memory>
#include <optional>

class ScreenReaderKeys : public QObject {
  Q_OBJECT

 public:
  // Installs the one filter of the process (again, kept first, whenever
  // accessibility turns on or the screen reader's listeners change).
  static void install();
  // Puts the installed filter first again, after the program installed one of
  // its own (nothing before install).
  static void keepAhead();
  // How long a held key waits for the registry's answer: Qt's bridge's time,
  // unless a test on a loaded machine widens it (0 restores it).
  static void setAnswerTimeout(int ms);

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private slots:
  void listenersChanged();

 private:
  // A key held for the screen reader's answer.
  struct Held {
    quint64 serial = 0;
    QPointer<QObject> target;
    std::unique_ptr<QKeyEvent> key;
    std::optional<bool> used;
    bool afterCommand = false;  // held only for following a command
  };
  enum class Wait { no, mayBeTaken, afterCommand, firstOnTheWindow };

  ScreenReaderKeys();
  void keepFirst();
  void followRegistry();
  void askListeners();
  Wait waits(const QKeyEvent& key);
  void hold(QObject* target, std::unique_ptr<QKeyEvent> key, bool afterCommand);
  void answered(quint64 serial, bool used);
  void deliver(QObject* target, QKeyEvent& key);

  QSet<quint64> waiting_;  // keys pressed the waiting way, until their release
  bool afterCommand_ = false;
  bool followingRegistry_ = false;
  bool listening_ = false;  // a listener is registered
  quint64 listenerQuestion_ = 0;
  std::deque<Held> held_;  // in the order typed
  quint64 serial_ = 0;
  QList<const QEvent*> own_;  // our copies being delivered
};
