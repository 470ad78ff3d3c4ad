#include "app/statusitem/StatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

StatusItem::StatusItem(QString displayName, std::function<bool()> isPaused, MenuPresenter presentMenu,
                       QColor glyphColor, QObject* parent)
    : QObject(parent),
      displayName_(std::move(displayName)),
      isPaused_(std::move(isPaused)),
      presentMenu_(std::move(presentMenu)),
      glyphColor_(glyphColor) {}

StatusItem::~StatusItem() = default;

QIcon StatusItem::iconFor(const QImage& image1x, const QImage& image2x) {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(image1x));
  icon.addPixmap(QPixmap::fromImage(image2x));
  return icon;
}

void StatusItem::configureStatusItem() {
  if (tray_) {
    updateMenuBarTitle();
    return;
  }
  for (const auto icon : {StatusItemIcon::standard, StatusItemIcon::paused})
    images_.insert(icon, iconFor(StatusItemIcons::makeImage(icon, glyphColor_, 1),
                                 StatusItemIcons::makeImage(icon, glyphColor_, 2)));
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setToolTip(displayName_);
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) {
    if (presentMenu_) presentMenu_(QCursor::pos());
  });
  updateMenuBarTitle();
  tray_->show();
}

void StatusItem::updateMenuBarTitle() {
  if (!tray_) return;
  const auto icon = isPaused_ && isPaused_() ? StatusItemIcon::paused : StatusItemIcon::standard;
  if (shown_ == icon) return;
  shown_ = icon;
  tray_->setIcon(images_.value(icon));
  // The tray's tooltip is its title: a paused session says so there too.
  tray_->setToolTip(icon == StatusItemIcon::paused ? displayName_ + QStringLiteral(", paused") : displayName_);
}

QString StatusItem::accessibilityLabel() const {
  return StatusItemIcons::accessibilityDescription(shown_.value_or(StatusItemIcon::standard));
}

std::optional<QRect> StatusItem::statusItemScreenFrame() const {
  if (!tray_ || !tray_->isVisible()) return std::nullopt;
  const QRect frame = tray_->geometry();
  if (frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(frame)) return frame;
  return std::nullopt;
}
