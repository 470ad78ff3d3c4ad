#include "app/StatusMenu.h"

#include "platform/NotificationCenter.h"

StatusMenu::StatusMenu(NotificationCenter& center, std::function<void()> openMainWindow, std::function<void()> quit,
                       QObject* parent)
    : QObject(parent) {
  menu_.addAction(QStringLiteral("Open Kelvo"), this, [open = std::move(openMainWindow)] { open(); });
  menu_.addSeparator();
  menu_.addAction(QStringLiteral("Quit Kelvo"), this, [quit = std::move(quit)] { quit(); });
  connect(&menu_, &QMenu::aboutToShow, this, [&center] { center.post(Notifications::kelvoStatusMenuWillOpen); });
  connect(&menu_, &QMenu::aboutToHide, this, [&center] { center.post(Notifications::kelvoStatusMenuDidClose); });
}

void StatusMenu::popup(const QPoint& globalPosition) { menu_.popup(globalPosition); }
