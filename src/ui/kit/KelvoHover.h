#pragma once
// Whether the pointer is over the item this is declared in (or over any of
// its children), where, and the pointer's shape there: what a HoverHandler
// gives, without its cost. In Qt 6.4 a HoverHandler under a resting pointer
// grows a list with every frame that changes the scene (a running clock's
// wave), a kilobyte a second for each handler, for as long as the program
// runs. This turns on the item's own hover events and watches them instead.
#include <QCursor>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>

class KelvoHover : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
  // The pointer's last place over the item, in the item's coordinates.
  Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)
  Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
  Q_PROPERTY(Qt::CursorShape cursorShape READ cursorShape WRITE setCursorShape NOTIFY cursorShapeChanged)

 public:
  explicit KelvoHover(QObject* parent = nullptr);

  bool hovered() const { return hovered_; }
  QPointF position() const { return position_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  Qt::CursorShape cursorShape() const { return cursorShape_; }
  void setCursorShape(Qt::CursorShape shape);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void hoveredChanged();
  void positionChanged();
  void enabledChanged();
  void cursorShapeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();
  void setHovered(bool hovered);

  QPointer<QQuickItem> item_;
  bool itemAcceptedHover_ = false;
  bool hovered_ = false;
  QPointF position_;
  bool enabled_ = true;
  bool cursorShapeSet_ = false;
  Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
};
