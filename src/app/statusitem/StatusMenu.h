#pragma once
// The live status-item menu: a QMenu mirrored from the builder's menu model at
// every opening, rebuild and clock tick, popped up at the pointer.
#include "menubar/MenuBuilder.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <memory>
#include <optional>

class QAction;
class QKeyEvent;
class FocusSessionManager;
class NatureSoundManager;

class StatusMenu : public QObject {
  Q_OBJECT
 public:
  explicit StatusMenu(std::unique_ptr<MenuBuilder> builder, QObject* parent = nullptr);
  ~StatusMenu() override;
  void popup(const QPoint& globalPosition);
  QMenu& menu() { return menu_; }
  MenuBuilder& builder() { return *builder_; }

  // Live services over the program's managers.
  static MenuServices liveServices(std::function<void()> quit);
  // The background-sound rows over a sound manager (the live one in liveServices()).
  static void bindSounds(MenuServices& services, NatureSoundManager& sounds);
  // Quick Focus's "Start Focus" on an engine (the live one in liveServices()).
  static void startQuickFocus(FocusSessionManager& manager, const QList<QPair<QString, QString>>& apps, qint64 seconds);

  // Row pictures: an application's icon by bundle id, a website's icon by
  // domain (delivered later). Unset: rows have none. installLiveDesktop() uses
  // the catalogue and the favicon cache.
  std::function<QIcon(const QString& bundleID)> appIcon;
  // A website's icon already loaded shows whatever the address; one is
  // fetched only for a site with a stored icon address.
  std::function<std::optional<QImage>(const QString& domain)> cachedWebsiteIcon;
  std::function<void(const QString& domain, QObject* context, std::function<void(const QImage&)> done)> websiteIcon;
  std::function<bool()> reduceMotion;
  // Icons from the catalogue and the favicon cache, motion from the desktop.
  void installLiveDesktop();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool keyEquivalent(const QKeyEvent& key);
  void followHighlight();
  void followKeys(QMenu& menu);
  void mirror(QMenu& target, MenuModel& model);
  QMenu* makeSubmenu(QMenu& target, const MenuModelItemPtr& item);
  QAction* makeAction(QMenu& target, const MenuModelItemPtr& item);
  void update(QAction* action, const MenuModelItem& item);
  QIcon iconFor(const QString& bundleID);

  std::unique_ptr<MenuBuilder> builder_;
  // Declared before the menu: its actions tell this map when they go, up to
  // the menu's own destruction.
  QHash<QAction*, std::weak_ptr<MenuModelItem>> actions_;
  QHash<QString, QIcon> iconCache_;  // one opening's application icons
  QMenu menu_;
  bool mirroring_ = false;
};
