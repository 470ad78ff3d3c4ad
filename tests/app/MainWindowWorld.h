#pragma once
// The main window as the program shows it, over a world of the test's own: a
// manual clock, in-memory settings and keychain, the session engine of
// SessionFixture, the shell's fakes and the first-run tour. A test holds one:
// setUp() in initTestCase, open() where a window is wanted, close() and
// tearDown() after.
#include <QAccessible>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "app/shell/MainWindowController.h"
#include "platform/Accessibility.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/InMemoryKeychain.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "support/SessionFixture.h"
#include "ui/tour/FirstRunTourController.h"
#include "ShellFixture.h"

struct MainWindowWorld {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  InMemoryUserDefaults tourDefaults;
  NotificationCenter tourCenter;
  std::unique_ptr<FirstRunTourController> tour;
  std::unique_ptr<Fixture> engine;
  std::unique_ptr<ShellFixture> shell;
  std::unique_ptr<MainWindowController> main;

  // The process-wide services as a screen reader finds them (controls take
  // their roles and names as they are made), and the tour; `adjust` changes
  // what the tour is given, such as a tray icon and its panel.
  void setUp(const std::function<void(FirstRunTourController::Collaborators&)>& adjust = {}) {
    QAccessible::setActive(true);
    Clock::setShared(clock);
    UserDefaults::setStandard(std::make_shared<InMemoryUserDefaults>());
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    Accessibility::setShared(std::make_shared<FakeAccessibility>());
    FirstRunTourController::Collaborators c;
    c.steps = TourStep::firstRun();
    c.defaults = &tourDefaults;
    c.menuBarIconFrame = [] { return std::optional<QRectF>(); };
    c.clock = clock.get();
    c.track = [](const AnalyticsEvent&) {};
    c.center = &tourCenter;
    c.isMainWindow = [this](QWindow* w) { return main && w == main->window(); };
    if (adjust) adjust(c);
    tour = std::make_unique<FirstRunTourController>(std::move(c));
    FirstRunTourController::setShared(tour.get());
    engine = std::make_unique<Fixture>();
  }
  void tearDown() {
    close();
    FirstRunTourController::setShared(nullptr);
    tour.reset();
    engine.reset();
    Accessibility::setShared(nullptr);
  }

  // A new main window, shown at 1100×760 on a 1440×875 screen (not yet exposed);
  // its views made in `qml` where given, else in an engine of its own.
  QQuickWindow* open(QQmlEngine* qml = nullptr) {
    main.reset();
    shell = std::make_unique<ShellFixture>();
    main = std::make_unique<MainWindowController>(MainWindowController::Dependencies{
        engine->manager.get(), nullptr, shell->defaults, shell->center, shell->tour,
        [] { return QList<QRect>{QRect(0, 0, 1440, 875)}; }, QStringLiteral("Kelvo"), qml});
    main->window()->resize(1100, 760);
    main->showWindow();
    return main->window();
  }
  void close() {
    main.reset();
    shell.reset();
  }
};
