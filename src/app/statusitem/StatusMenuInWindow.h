#pragma once
// The status menu offered by the main window while the desktop shows no tray
// (stock GNOME, for one): the same menu as the tray's, opened from the
// window's "Kelvo" line. Looked at again whenever a tray host comes or goes
// on the session bus and whenever the program comes to the front.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class KelvoAppNavigationModel;
class QDBusServiceWatcher;
class StatusMenu;

class StatusMenuInWindow : public QObject {
  Q_OBJECT
 public:
  // `menu` is asked for when the menu opens; `hasMenu` tells whether there is
  // one to offer (unset: whether `menu` gives one).
  StatusMenuInWindow(std::function<bool()> isTrayAvailable, std::function<StatusMenu*()> menu,
                     std::function<bool()> hasMenu = {}, QObject* parent = nullptr);
  ~StatusMenuInWindow() override;

  // The main window's navigation, whose "Kelvo" line offers the menu.
  void attach(KelvoAppNavigationModel* navigation);
  // Offers the menu, or takes the offer back, by what the desktop has now.
  void refresh();
  // Refreshes on the desktop's own changes (session bus, application state).
  void watchDesktop();

 private:
  std::function<bool()> isTrayAvailable_;
  std::function<StatusMenu*()> menu_;
  std::function<bool()> hasMenu_;
  QPointer<KelvoAppNavigationModel> navigation_;
  std::unique_ptr<QDBusServiceWatcher> trayWatcher_;
};
