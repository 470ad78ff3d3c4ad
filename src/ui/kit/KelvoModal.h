#pragma once
// A card that hides what lies behind it from the keyboard and from assistive
// technologies: `KelvoModal.active: true` on the card's root item (with its
// backdrop), or on a Qt Quick Controls `Popup` (its pop-up item is the root).
// The active cards of a window form a stack, the latest on top. While one is
// on top:
// - every item of the window outside its root is out of reach for assistive
//   technologies (the kit's factory, KelvoAccessibleReach, answers with an
//   empty hidden element; elements made before are dropped when it comes, the
//   empty ones when it goes);
// - Tab and Shift+Tab stay inside it: where the next item of the focus chain
//   lies outside, the keys wrap to the first (or last) item inside, and a focus
//   left outside is brought in. A focused item inside that claims the key
//   (accepts its ShortcutOverride) gets it instead. Where the keys rest on
//   an item that is no Tab stop (the card's own surface), the step is taken
//   from it, not from the window's content item as Qt would.
// The pointer is the card's own business (its backdrop takes the clicks).
// A card inside an inert `KelvoInertLayer` is not on top: the layer's own card
// (over everything) is.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

class KelvoModalAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
  QML_ANONYMOUS

 public:
  explicit KelvoModalAttached(QObject* parent);
  ~KelvoModalAttached() override;

  bool isActive() const { return active_; }
  void setActive(bool active);

  // The item whose inside stays in reach: the attachee, or a pop-up's item.
  QQuickItem* root() const;

 signals:
  void activeChanged();

 private:
  void place();

  bool active_ = false;
  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> watchedRoot_;
};

class KelvoModal : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("KelvoModal is an attached property")
  QML_ATTACHED(KelvoModalAttached)

 public:
  static KelvoModalAttached* qmlAttachedProperties(QObject* object) { return new KelvoModalAttached(object); }

  // The root of the card on top of `window`, if any.
  static QQuickItem* topRoot(QQuickWindow* window);
  // Whether `item` lies outside the card on top of its window.
  static bool covers(const QQuickItem* item);
};
