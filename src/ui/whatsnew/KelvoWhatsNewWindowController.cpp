#include "ui/whatsnew/KelvoWhatsNewWindowController.h"

#include "platform/Clock.h"
#include "ui/kit/KelvoQml.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

bool KelvoWhatsNewWindow::event(QEvent* event) {
  if (event->type() == QEvent::Close && willClose) willClose();
  return QQuickView::event(event);
}

void KelvoWhatsNewWindow::keyPressEvent(QKeyEvent* event) {
  QQuickView::keyPressEvent(event);
  if (event->isAccepted()) return;
  // The cancel operation: Escape, or Ctrl+. (Command-period elsewhere).
  const bool period = event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier);
  if (event->key() == Qt::Key_Escape || period) {
    event->accept();
    close();
  }
}

KelvoWhatsNewWindowController::KelvoWhatsNewWindowController(const KelvoWhatsNew::Edition& edition,
                                                             std::function<void()> onDismiss)
    : KelvoWhatsNewWindowController(edition, std::move(onDismiss), Clock::shared()) {}

KelvoWhatsNewWindowController::KelvoWhatsNewWindowController(const KelvoWhatsNew::Edition& edition,
                                                             std::function<void()> onDismiss, Clock& clock)
    : pager_(edition), onDismiss_(std::move(onDismiss)), swipes_(pager_, clock) {
  window_ = std::make_unique<KelvoWhatsNewWindow>();
  KelvoWhatsNewWindow* window = window_.get();
  window->setTitle(KelvoWhatsNewPager::heading());
  // A titled dialog without minimise, maximise or close buttons.
  window->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window->setColor(QColor::fromRgbF(0.984f, 0.988f, 0.992f, 1));
  window->resize(kWidth, kHeight);
  window->willClose = [this] { windowWillClose(); };

  // Both close the window; a window already gone makes them do nothing.
  QPointer<QWindow> weakWindow(window);
  const auto closeWindow = [weakWindow] {
    if (weakWindow) weakWindow->close();
  };
  pager_.onFinish = closeWindow;
  pager_.onClose = closeWindow;

  KelvoQml::prepareEngine(*window->engine());
  window->setResizeMode(QQuickView::SizeViewToRootObject);
  window->setInitialProperties({{QStringLiteral("pager"), QVariant::fromValue(&pager_)}});
  window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/WhatsNew/KelvoWhatsNewView.qml")));
  if (QQuickItem* root = window->rootObject()) {
    // Fixed to the view's size: the height follows the content.
    const QSize size(int(root->width()), int(root->height()));
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
  }
  window->installEventFilter(this);
  filtering_ = true;
}

KelvoWhatsNewWindowController::~KelvoWhatsNewWindowController() {
  if (window_) {
    window_->willClose = nullptr;
    window_->removeEventFilter(this);
  }
}

QPoint KelvoWhatsNewWindowController::origin(const QSize& size, const QRect& parentFrame,
                                             const std::optional<QRect>& available) {
  const QPointF centre = QRectF(parentFrame).center();
  int x = int(std::lround(centre.x() - size.width() / 2.0));
  int y = int(std::lround(centre.y() - size.height() / 2.0));
  if (available) {
    // A window larger than the free area ends flush with its right and top edges.
    x = std::min(std::max(x, available->left()), available->x() + available->width() - size.width());
    y = std::max(std::min(y, available->y() + available->height() - size.height()), available->top());
  }
  return {x, y};
}

void KelvoWhatsNewWindowController::present(QWindow* parent) {
  if (!window_) return;
  KelvoWhatsNewWindow* window = window_.get();
  if (parent) {
    QScreen* screen = parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> available = screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    window->setTransientParent(parent);
    window->setPosition(origin(window->size(), parent->frameGeometry(), available));
    parentWindow_ = parent;
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    window->setPosition(available.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->requestActivate();
}

bool KelvoWhatsNewWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_.get()) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift, the keypad flag and the like do not count; Ctrl, Alt and Meta do.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key->key() == Qt::Key_Right) {
      pager_.handle(KelvoWhatsNewPager::Key::right);
      return true;
    }
    if (key->key() == Qt::Key_Left) {
      pager_.back();
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::Wheel) {
    swipes_.handle(KelvoWhatsNewSwipeGestures::from(*static_cast<QWheelEvent*>(event)));
    // Scrolls always go on.
    return false;
  }
  return QObject::eventFilter(watched, event);
}

void KelvoWhatsNewWindowController::windowWillClose() {
  if (didClose_) return;
  didClose_ = true;
  if (filtering_ && window_) {
    window_->removeEventFilter(this);
    filtering_ = false;
  }
  if (window_ && parentWindow_) {
    window_->setTransientParent(nullptr);
    if (parentWindow_->isVisible()) parentWindow_->requestActivate();
  }
  if (onDismiss_) onDismiss_();
}
