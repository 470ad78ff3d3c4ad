#include "app/statusitem/StatusMenuInWindow.h"

#include "app/statusitem/StatusMenu.h"
#include "ui/main/KelvoAppNavigationModel.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QTimer>

namespace {
// How long a tray takes to answer after its host's name changed hands.
constexpr int kTraySettleMs = 500;
}  // namespace

StatusMenuInWindow::StatusMenuInWindow(std::function<bool()> isTrayAvailable, std::function<StatusMenu*()> menu,
                                       std::function<bool()> hasMenu, QObject* parent)
    : QObject(parent), isTrayAvailable_(std::move(isTrayAvailable)), menu_(std::move(menu)), hasMenu_(std::move(hasMenu)) {}

StatusMenuInWindow::~StatusMenuInWindow() = default;

void StatusMenuInWindow::attach(KelvoAppNavigationModel* navigation) {
  navigation_ = navigation;
  refresh();
}

void StatusMenuInWindow::refresh() {
  if (!navigation_) return;
  const bool hasMenu = hasMenu_ ? hasMenu_() : (menu_ && menu_());
  const bool offer = hasMenu && !(isTrayAvailable_ && isTrayAvailable_());
  if (!offer) return navigation_->setStatusMenuPresenter(nullptr);
  if (navigation_->offersStatusMenu()) return;
  QPointer<StatusMenuInWindow> self(this);
  navigation_->setStatusMenuPresenter([self](const QPoint& at) {
    if (!self) return;
    if (StatusMenu* menu = self->menu_ ? self->menu_() : nullptr) menu->popup(at);
  });
}

void StatusMenuInWindow::watchDesktop() {
  if (trayWatcher_) return;
  trayWatcher_ = std::make_unique<QDBusServiceWatcher>(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
      QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
  connect(trayWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this] { QTimer::singleShot(kTraySettleMs, this, &StatusMenuInWindow::refresh); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) refresh();
    });
}
