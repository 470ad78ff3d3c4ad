/*
 * Hands the window's navigation a presenter that looks the menu up at each opening, so a replaced
 * menu needs no new presenter.
 */
#include "app/statusitem/StatusMenuInWindow.h"

#include "app/statusitem/StatusMenu.h"
#include "ui/main/KelvoAppNavigationModel.h"

StatusMenuInWindow::StatusMenuInWindow(std::function<StatusMenu*()> menu, std::function<bool()> hasMenu,
                                       QObject* parent)
    : QObject(parent), menu_(std::move(menu)), hasMenu_(std::move(hasMenu)) {}

StatusMenuInWindow::~StatusMenuInWindow() = default;

void StatusMenuInWindow::attach(KelvoAppNavigationModel* navigation) {
  navigation_ = navigation;
  refresh();
}

void StatusMenuInWindow::refresh() {
  if (!navigation_) return;
  // Without hasMenu_, the menu itself is fetched here just to see whether it is null.
  const bool hasMenu = hasMenu_ ? hasMenu_() : (menu_ && menu_());
  if (!hasMenu) return navigation_->setStatusMenuPresenter(nullptr);
  if (navigation_->offersStatusMenu()) return;
  // The navigation keeps this callback and may outlive this object; the guarded pointer then makes
  // opening do nothing.
  QPointer<StatusMenuInWindow> self(this);
  navigation_->setStatusMenuPresenter([self](const QPoint& at) {
    if (!self) return;
    if (StatusMenu* menu = self->menu_ ? self->menu_() : nullptr) menu->popup(at);
  });
}
