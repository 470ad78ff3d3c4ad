#pragma once
// The program's tray icon. No context menu is set on it: a set menu would be
// exported over D-Bus, which loses custom rows and live updates. Activating
// the icon asks the presenter to pop up the program's own menu instead.
#include "app/statusitem/StatusItemIcon.h"

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

class StatusItem : public QObject {
  Q_OBJECT
 public:
  // The one seam the status-item menu plugs into: open the menu at a screen point.
  using MenuPresenter = std::function<void(const QPoint& globalPosition)>;

  StatusItem(QString displayName, std::function<bool()> isPaused, MenuPresenter presentMenu, QColor glyphColor,
             QObject* parent = nullptr);
  ~StatusItem() override;

  // Creates the item once; later calls only refresh it.
  void configureStatusItem();
  // Image and label for the session state.
  void updateMenuBarTitle();

  QSystemTrayIcon* trayIcon() const { return tray_.get(); }
  std::optional<StatusItemIcon> shownIcon() const { return shown_; }
  QString accessibilityLabel() const;
  // Where the icon is on screen, when the tray tells and it lies on a screen.
  std::optional<QRect> statusItemScreenFrame() const;

  static QIcon iconFor(const QImage& image1x, const QImage& image2x);

 private:
  QString displayName_;
  std::function<bool()> isPaused_;
  MenuPresenter presentMenu_;
  QColor glyphColor_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QMap<StatusItemIcon, QIcon> images_;
  std::optional<StatusItemIcon> shown_;
};
