#pragma once
// The status menu offered by the main window too: the same menu as the
// tray's, opened from the window's "Kelvo" line, by a click or by the keys.
// Many panels show the tray icon where no keys or screen reader reach it
// (and some desktops have no tray at all), so the window always offers it.
#include <QObject>
#include <QPointer>
#include <functional>

class KelvoAppNavigationModel;
class StatusMenu;

class StatusMenuInWindow : public QObject {
  Q_OBJECT
 public:
  // `menu` is asked for when the menu opens; `hasMenu` tells whether there is
  // one to offer (unset: whether `menu` gives one).
  explicit StatusMenuInWindow(std::function<StatusMenu*()> menu, std::function<bool()> hasMenu = {},
                              QObject* parent = nullptr);
  ~StatusMenuInWindow() override;

  // The main window's navigation, whose "Kelvo" line offers the menu.
  void attach(KelvoAppNavigationModel* navigation);
  // Offers the menu, or takes the offer back, by whether there is one.
  void refresh();

 private:
  std::function<StatusMenu*()> menu_;
  std::function<bool()> hasMenu_;
  QPointer<KelvoAppNavigationModel> navigation_;
};
