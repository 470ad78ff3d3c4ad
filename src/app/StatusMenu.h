#pragma once
// The least menu the status item opens until the full status-item menu is
// built: open the main window, and the user's Quit. It announces its opening
// and closing as the full menu will.
#include <QMenu>
#include <QObject>
#include <functional>

class NotificationCenter;

class StatusMenu : public QObject {
  Q_OBJECT
 public:
  StatusMenu(NotificationCenter& center, std::function<void()> openMainWindow, std::function<void()> quit,
             QObject* parent = nullptr);
  void popup(const QPoint& globalPosition);
  QMenu& menu() { return menu_; }

 private:
  QMenu menu_;
};
