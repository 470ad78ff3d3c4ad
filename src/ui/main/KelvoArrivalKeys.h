#pragma once
// Keys typed for another program go nowhere here. Whenever the window gains
// the focus again (the focus enforcer or the website blocker hid the program
// in front, the window manager handed the focus over after such a hide, a
// schedule or the tray brought the window forward), every key meant for it
// is held back until typing has stopped for a moment (`kQuietSeconds` on the
// program's clock with no key) or the user presses the pointer in it. The
// window's first activation is the user's own launch and holds nothing back,
// as does the focus coming straight from another window of the program (an
// alert or What's New the user answered, the tour's tray card).
// `arrived` tells the window's root, so that it puts the keys on a place that
// acts on nothing.
//
// In QML: KelvoArrivalKeys { onArrived: ... }, anywhere in the window.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class KelvoArrivalKeys : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isHolding READ isHolding NOTIFY isHoldingChanged)

 public:
  static constexpr double kQuietSeconds = 1.0;

  explicit KelvoArrivalKeys(QQuickItem* parent = nullptr);
  ~KelvoArrivalKeys() override;

  bool isHolding() const { return holding_; }

 signals:
  // The window became active again, by no press of the user's in it.
  void arrived();
  void isHoldingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isForWindow(QObject* watched) const;
  bool holdsKey(QEvent* event);
  void setHolding(bool holding);

  QPointer<QQuickWindow> window_;
  // Another window of the program had the focus last, and which one; false
  // once the focus left the program.
  bool fromOwnWindow_ = false;
  QPointer<QWindow> otherOwnFocus_;
  bool filtering_ = false;
  bool wasActive_ = false;
  bool holding_ = false;
  double lastKeyAt_ = 0;
};
