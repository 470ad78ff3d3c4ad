#pragma once
// The live status-item menu: a QMenu mirrored from the builder's menu model at
// every opening, rebuild and clock tick, popped up at the pointer.
#include "menubar/MenuBuilder.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <memory>

class QAction;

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

 private:
  void mirror(QMenu& target, MenuModel& model);
  void refreshTitles();

  std::unique_ptr<MenuBuilder> builder_;
  QMenu menu_;
  bool mirroring_ = false;
  QHash<QAction*, std::weak_ptr<MenuModelItem>> actions_;
};
