#pragma once
// Keeps the main window free of scroll bars: every scroll bar in the window is
// switched off, except the vertical bar of a scroll view marked with
// KelvoUI.visibleScrollbarIdentifier (as its objectName), which stays on for
// good. Our own KelvoScrollView already does this; the walk catches the scroll
// views of controls that are not ours, also those added later. Pop-ups, on
// the window's overlay layer, are left to their own bars.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <QQuickWindow>

class KelvoWindowScrollbarSuppressor : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isSuppressionQueued READ isSuppressionQueued NOTIFY runsChanged)
  Q_PROPERTY(int runs READ runs NOTIFY runsChanged)

 public:
  explicit KelvoWindowScrollbarSuppressor(QQuickItem* parent = nullptr);

  // One walk over `root` and everything under it, depth first; writes only
  // what differs. Answers how many properties it wrote.
  static int suppressScrollbars(QQuickItem* root);

  bool isSuppressionQueued() const { return isSuppressionQueued_; }
  int runs() const { return runs_; }
  // The window changed: one run on the next turn, at most one waiting.
  Q_INVOKABLE void windowDidUpdate();

 signals:
  void runsChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void scheduleSuppression();
  void runNow();
  void observe(QQuickWindow* window);

  bool isSuppressionQueued_ = false;
  int runs_ = 0;
  QPointer<QQuickWindow> observedWindow_;
  QMetaObject::Connection windowUpdates_;
};
