#pragma once
// Process entry and the first application shell: a main window and a status
// tray icon. The full shell (launch order, routing, quit handling) grows here.
#include <QObject>
#include <functional>
#include <memory>

#include "platform/NotificationCenter.h"

class QQmlApplicationEngine;
class QQuickWindow;
class StatusItem;
class StatusMenu;

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  AppDelegate();
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  void showMainWindow();
  bool isMainWindowShown() const;
  // The user's Quit: asks first while a session runs ("Stay" keeps it).
  void requestQuit();
  // The main window's Quit shortcut.
  Q_INVOKABLE void quitFromWindow() { quit(); }
  QQuickWindow* mainWindow() const { return mainWindow_; }

  // What the close rule reads, and how a quit is carried out; tests replace them.
  std::function<bool()> isTrayAvailable;
  std::function<bool()> isSessionRunning;
  std::function<void()> quit;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createStatusItem();

  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* mainWindow_ = nullptr;
  std::unique_ptr<StatusMenu> statusMenu_;
  std::unique_ptr<StatusItem> statusItem_;
  ObserverToken sessionStateObserver_;
};

struct KelvoApp {
  static int main(int argc, char** argv);
};
