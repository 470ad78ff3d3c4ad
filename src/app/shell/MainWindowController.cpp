#include "app/shell/MainWindowController.h"

#include "app/shell/MainWindowFrame.h"
#include "platform/KeyHold.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"
#include "ui/kit/KelvoQml.h"
#include "ui/main/KelvoMainScreens.h"
#include "ui/session/AppIconProvider.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

bool KelvoMainWindow::event(QEvent* event) {
  if (event->type() == QEvent::FocusIn) emit becameKey();
  if (event->type() == QEvent::Close) emit willClose();
  return QQuickWindow::event(event);
}

MainWindowController::MainWindowController(Dependencies dependencies)
    : d_(std::move(dependencies)),
      ownEngine_(d_.engine ? nullptr : std::make_unique<QQmlEngine>()),
      engine_(d_.engine ? d_.engine : ownEngine_.get()),
      window_(std::make_unique<KelvoMainWindow>()) {
  // The program's one hold on stray keys, over all of its windows.
  KeyHold::shared().install();
  window_->setTitle(d_.title);
  window_->setMinimumSize(QSize(MainWindowFrame::kMinimumWidth, MainWindowFrame::kMinimumHeight));
  // The light appearance whatever the desktop's; the root view draws its own background.
  window_->setColor(QColor(0xf2, 0xf4, 0xfa));
  auto* container = new QQuickItem(window_->contentItem());
  container->setObjectName(QStringLiteral("contentContainer"));
  KelvoQml::prepareEngine(*engine_);
  // Application icons for every page of the window, whichever loads first.
  if (!engine_->imageProvider(QLatin1String(AppIconProvider::kName)))
    engine_->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider());
  KelvoMainScreens::shared().setSchedule(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Schedule/KelvoSchedulePage.qml")));
  KelvoMainScreens::shared().setAnalytics(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Stats/KelvoAnalyticsPage.qml")));
  KelvoMainScreens::shared().setHome(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Home/KelvoFocusPage.qml")));
  KelvoMainScreens::shared().setSettings(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Settings/SettingsTabView.qml")));
  KelvoMainScreens::shared().setTourEventBridge(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Tour/FirstRunTourEventBridge.qml")));
  KelvoMainScreens::shared().setTourOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Tour/FirstRunTourOverlay.qml")));
  KelvoMainScreens::shared().setScheduleRefusals(
      QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Schedule/KelvoScheduleRefusalsSaid.qml")));
  QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Main/KelvoRootView.qml")));
  QObject* made = component.createWithInitialProperties(
      {{QStringLiteral("navigationModel"), QVariant::fromValue<QObject*>(&navigation_)},
       {QStringLiteral("sessionManager"), QVariant::fromValue<QObject*>(d_.sessionManager)}});
  auto* rootView = qobject_cast<QQuickItem*>(made);
  if (rootView) {
    rootView->setParent(container);
    rootView->setParentItem(container);
  } else {
    delete made;
    qWarning("The main window's root view did not load: %s", qPrintable(component.errorString()));
  }
  auto fill = [this, container, rootView] {
    container->setSize(window_->contentItem()->size());
    if (rootView) rootView->setSize(container->size());
  };
  connect(window_->contentItem(), &QQuickItem::widthChanged, container, fill);
  connect(window_->contentItem(), &QQuickItem::heightChanged, container, fill);

  restoring_ = true;
  const auto stored = d_.defaults.string(frameKey);
  const auto remembered = stored ? MainWindowFrame::decode(*stored) : std::nullopt;
  window_->setGeometry(remembered ? *remembered : defaultCenteredFrame());
  restoring_ = false;
  for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
    connect(window_.get(), signal, this, [this] { saveFrame(); });

  connect(window_.get(), &KelvoMainWindow::willClose, this, [this] {
    navigation_.dismissAuthentication();
    d_.tour.skip();
  });
  openSessions_ = d_.center.addObserver(Notifications::appOpenSessionsRequested,
                                        [this](const Notification&) { navigation_.showPresets(); });
}

MainWindowController::~MainWindowController() = default;

QList<QRect> MainWindowController::liveScreens() {
  QList<QRect> out;
  if (QScreen* primary = QGuiApplication::primaryScreen()) out << primary->availableGeometry();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) out << screen->availableGeometry();
  return out;
}

QQuickItem* MainWindowController::contentContainer() const {
  return window_->contentItem()->findChild<QQuickItem*>(QStringLiteral("contentContainer"));
}

QRect MainWindowController::defaultCenteredFrame() const {
  return MainWindowFrame::defaultCenteredFrame(d_.screens ? d_.screens() : QList<QRect>{});
}

void MainWindowController::showWindow() {
  // Brought back from the taskbar too: a minimised window is shown restored.
  window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  window_->show();
  ensureWindowIsVisible();
}

void MainWindowController::ensureWindowIsVisible() {
  const QRect frame = window_->geometry();
  const QRect repaired = MainWindowFrame::visibleFrame(frame, d_.screens ? d_.screens() : QList<QRect>{});
  if (repaired != frame) window_->setGeometry(repaired);
}

void MainWindowController::startFirstRunTour(FirstRunTourMode mode, std::function<void()> onFinish) {
  navigation_.showFocus();
  if (mode == FirstRunTourMode::replay) {
    d_.tour.start(FirstRunTourMode::replay, {});
    return;
  }
  const bool completed =
      d_.defaults.boolValue(FirstRunTour::completedKey) && d_.defaults.integerValue(FirstRunTour::versionKey) >= 1;
  if (d_.tour.isActive() || completed) {
    if (onFinish) onFinish();
    return;
  }
  d_.tour.start(FirstRunTourMode::firstRun, onFinish ? std::move(onFinish) : [] {});
}

void MainWindowController::saveFrame() {
  if (restoring_) return;
  d_.defaults.set(frameKey, MainWindowFrame::encode(window_->geometry()));
}
