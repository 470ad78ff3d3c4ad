// The live grant panel, drawn with Qt widgets.
#include "web/AccessibilityGrantPanel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDrag>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace {

QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }
QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// The back button: a chevron in a faint circle.
class BackButton : public QAbstractButton {
 public:
  explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Back"));
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // Return and Enter press it, as Space does.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(black(isDown() ? 0.1 : 0.05));
    p.drawEllipse(rect());
    if (hasFocus()) {
      // The keys are here: an accent ring inside the circle.
      p.setPen(QPen(palette().color(QPalette::Highlight), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    QPen pen(black(0.58), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(rect()).center();
    p.drawPolyline(QPolygonF{{c.x() + 3, c.y() - 7}, {c.x() - 4, c.y()}, {c.x() + 3, c.y() + 7}});
  }
};

// An upward arrow, blue on a slightly larger white one, with a faint soft
// shadow: black at 0.12, blurred by 1.6, 1 down.
class ArrowView : public QWidget {
 public:
  explicit ArrowView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grantArrow"));
    setFixedSize(38, 38);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(black(0.12));
    shadow->setBlurRadius(1.6);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    auto arrow = [&](double size, QPointF offset) {
      const double h = size, w = size * 0.82, shaft = w * 0.42;
      QPainterPath path;
      path.moveTo(c.x(), c.y() - h / 2);
      path.lineTo(c.x() + w / 2, c.y());
      path.lineTo(c.x() + shaft / 2, c.y());
      path.lineTo(c.x() + shaft / 2, c.y() + h / 2);
      path.lineTo(c.x() - shaft / 2, c.y() + h / 2);
      path.lineTo(c.x() - shaft / 2, c.y());
      path.lineTo(c.x() - w / 2, c.y());
      path.closeSubpath();
      return path.translated(offset);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.96));
    p.drawPath(arrow(33, {0, 0}));
    p.setBrush(QColor::fromRgbF(0.039f, 0.518f, 1.0f));
    p.drawPath(arrow(28, {0, 0}));
  }
};

// The panel to assistive technologies: its arrow is decoration and no element.
class PanelAccessible : public QAccessibleWidget {
 public:
  explicit PanelAccessible(QWidget* panel) : QAccessibleWidget(panel, QAccessible::Window) {}
  int childCount() const override { return int(children().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> list = children();
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child ? int(children().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (QWidget* w : children())
      if (QAccessibleInterface* c = QAccessible::queryAccessibleInterface(w); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }

 private:
  QList<QWidget*> children() const {
    QList<QWidget*> list;
    for (QObject* o : widget()->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->objectName() != QLatin1String("grantArrow"))
        list << w;
    return list;
  }
};

QAccessibleInterface* panelAccessible(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  return w && w->objectName() == QLatin1String("grantPanel") ? new PanelAccessible(w) : nullptr;
}

// The icon fitted into 24 by 24, scaled up or down with its proportions kept.
QPixmap iconPixmap(const QIcon& icon) {
  const QSize box(24, 24);
  QPixmap pixmap = icon.pixmap(box);
  if (pixmap.isNull()) return pixmap;
  const QSize logical = pixmap.deviceIndependentSize().toSize();
  if (logical == logical.scaled(box, Qt::KeepAspectRatio)) return pixmap;
  const qreal ratio = pixmap.devicePixelRatio();
  pixmap = pixmap.scaled(logical.scaled(box, Qt::KeepAspectRatio) * ratio, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

// The application tile that the user drags into the settings list.
class DragTile : public QWidget {
 public:
  DragTile(const GrantPanelContent& content, QWidget* parent)
      : QWidget(parent), appURL_(content.appURL), appIcon_(content.appIcon) {
    setFixedHeight(38);
    setCursor(Qt::OpenHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(iconPixmap(content.appIcon));
    auto* title = new QLabel(content.appName, this);
    QFont font = title->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, black(0.70));
    title->setPalette(palette);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(title, 1, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(black(0.08), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
  void mousePressEvent(QMouseEvent* event) override { tracker_.mouseDown(event->position()); }
  void mouseReleaseEvent(QMouseEvent*) override { tracker_.mouseUp(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!tracker_.mouseDragged(event->position())) return;
    auto* mime = new QMimeData;
    mime->setUrls({appURL_});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    QPixmap image = grab();
    if (image.isNull()) image = iconPixmap(appIcon_);
    drag->setPixmap(image);
    drag->setHotSpot(event->position().toPoint());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }

 private:
  QUrl appURL_;
  QIcon appIcon_;
  DragStartTracker tracker_;
};

class PanelWidget : public QWidget {
 public:
  explicit PanelWidget(const GrantPanelContent& content)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("grantPanel"));
    static const bool accessible = [] {
      QAccessible::installFactory(panelAccessible);
      return true;
    }();
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_TranslucentBackground);
    // Shown without taking the focus from the settings window; a click or
    // the desktop's window switching gives it the keys (Tab, then Back).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(520, 112);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 12, 15, 12);
    row->setSpacing(12);
    auto* back = new BackButton(this);
    QObject::connect(back, &QAbstractButton::clicked, this, [onClose = content.onClose] {
      if (onClose) onClose();
    });
    row->addWidget(back, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(9);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new ArrowView(this), 0, Qt::AlignVCenter);
    const QString sentence =
        QStringLiteral("Drag ") + content.appName + QStringLiteral(" to the list above to allow Accessibility");
    // The window is named by what it asks, for window lists and screen readers.
    setWindowTitle(sentence);
    setAccessibleName(sentence);
    auto* text = new QLabel(sentence, this);
    QFont font = text->font();
    font.setPixelSize(15);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, black(0.72));
    text->setPalette(palette);
    heading->addWidget(text, 1, Qt::AlignVCenter);
    column->addLayout(heading);
    column->addWidget(new DragTile(content, this));
    row->addLayout(column, 1);
  }

  std::function<void()> willClose;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(black(0.10), 1));
    p.setBrush(white(0.94));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
  void closeEvent(QCloseEvent* event) override {
    if (willClose) willClose();
    QWidget::closeEvent(event);
  }
};

class WidgetGrantPanelWindow : public GrantPanelWindow {
 public:
  explicit WidgetGrantPanelWindow(const GrantPanelContent& content) : widget_(new PanelWidget(content)) {
    widget_->setWindowOpacity(0);
    widget_->willClose = [this] {
      if (willClose) willClose();
    };
  }
  ~WidgetGrantPanelWindow() override {
    // Deleted later: this may run inside one of the widget's own handlers (the back button).
    if (widget_) {
      widget_->willClose = nullptr;
      widget_->hide();
      widget_->deleteLater();
    }
  }
  QSizeF size() const override { return widget_ ? QSizeF(widget_->size()) : QSizeF(520, 112); }
  void setAlpha(double alpha) override {
    if (widget_) widget_->setWindowOpacity(alpha);
  }
  void moveTo(const QPointF& topLeft) override {
    if (widget_) widget_->move(topLeft.toPoint());
  }
  void orderFront() override {
    if (!widget_) return;
    widget_->show();
    widget_->raise();
  }
  void orderOut() override {
    if (widget_) widget_->hide();
  }
  void close() override {
    if (widget_) widget_->close();
  }

 private:
  QPointer<PanelWidget> widget_;
};

}  // namespace

std::unique_ptr<GrantPanelWindow> makeWidgetGrantPanelWindow(const GrantPanelContent& content) {
  return std::make_unique<WidgetGrantPanelWindow>(content);
}
