#pragma once
// Process entry and the first application shell: a main window and a status
// tray icon. The full shell (launch order, routing, quit handling) grows here.
#include <QObject>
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
  QQuickWindow* mainWindow() const { return mainWindow_; }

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
