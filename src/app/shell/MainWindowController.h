#pragma once
// The program's one main window: its size rules, its remembered frame (kept on
// a visible screen), and its navigation. Closing hides it; the next show brings
// back the same window with the same navigation.
#include <QList>
#include <QQuickWindow>
#include <QRect>
#include <functional>
#include <memory>

#include "ui/main/KelvoAppNavigationModel.h"
#include "app/shell/ShellContracts.h"
#include "platform/NotificationCenter.h"

class FocusSessionManager;
class QQmlEngine;
class RunningAppsManager;
class UserDefaults;

// The main window. The title bar is the desktop's own.
class KelvoMainWindow : public QQuickWindow {
  Q_OBJECT
 public:
  KelvoMainWindow() = default;

 signals:
  void becameKey();
  void willClose();

 protected:
  bool event(QEvent* event) override;
};

class MainWindowController : public QObject {
  Q_OBJECT
 public:
  // The defaults key of the remembered frame.
  static inline const QString frameKey = QStringLiteral("KelvoMainWindow");

  struct Dependencies {
    FocusSessionManager* sessionManager = nullptr;
    RunningAppsManager* runningAppsManager = nullptr;
    UserDefaults& defaults;
    NotificationCenter& center;
    FirstRunTour& tour;
    // The screens' visible areas, the primary one first.
    std::function<QList<QRect>()> screens;
    QString title;
    // The engine the window's views are made in, when it outlives the window
    // (a test that opens the window afresh many times compiles each view
    // once); the controller makes its own otherwise.
    QQmlEngine* engine = nullptr;
  };

  explicit MainWindowController(Dependencies dependencies);
  ~MainWindowController() override;

  // The live screens: the primary first, each less its panels.
  static QList<QRect> liveScreens();

  KelvoMainWindow* window() const { return window_.get(); }
  KelvoAppNavigationModel& navigationModel() { return navigation_; }
  // The root view's container, which holds the root view.
  QQuickItem* contentContainer() const;

  QRect defaultCenteredFrame() const;
  void showWindow();
  void ensureWindowIsVisible();
  void startFirstRunTour(FirstRunTourMode mode, std::function<void()> onFinish);

 private:
  void saveFrame();

  Dependencies d_;
  KelvoAppNavigationModel navigation_;
  // Both outlive the window, whose root view the engine made.
  std::unique_ptr<QQmlEngine> ownEngine_;
  QQmlEngine* engine_ = nullptr;
  std::unique_ptr<KelvoMainWindow> window_;
  ObserverToken openSessions_;
  bool restoring_ = false;
};
