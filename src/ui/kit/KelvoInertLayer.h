#pragma once
// An item whose inside can be put out of reach, as under a modal card. While
// `inert`, nothing in it takes the pointer or the keyboard (it is disabled),
// and assistive technologies meet one empty element in its place, hidden,
// without a name, children or actions: nothing inside it is listed, and an
// element of it asked for directly (as a screen reader that kept it would)
// can be neither read nor pressed.
// A pop-up declared inside the layer counts as inside it; one open when the
// layer turns inert closes (its item lives in the window's overlay, above any
// card that covers the layer).
// Qt 6.4 has no way to hide a subtree: `Accessible.ignored` drops only the item
// itself and lists its children in its place, and a press action reaches a
// disabled item's handler all the same. So, while inert, the layer is an
// element of its own (its `Accessible.ignored` is false then, true otherwise
// so that it adds no level), and the kit's accessibility factory
// (KelvoAccessibleReach) answers for it and for every item inside it with such
// an empty element. Elements made for them before are dropped when the layer
// turns inert, the empty ones when it turns back.
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class KelvoInertLayer : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool inert READ isInert WRITE setInert NOTIFY inertChanged)

 public:
  explicit KelvoInertLayer(QQuickItem* parent = nullptr);

  bool isInert() const { return inert_; }
  void setInert(bool inert);

  // Whether `item` is an inert layer or lies inside one.
  static bool isInert(const QQuickItem* item);

 signals:
  void inertChanged();

 protected:
  void componentComplete() override;

 private:
  void applyAccessibleIgnored();
  void closePopupsInside();

  bool inert_ = false;
};
