#include "TourMenuBarPanel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPropertyAnimation>
#include <QQuickView>
#include <QScreen>
#include <utility>

#include "TourCalloutLayout.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoQml.h"

TourMenuBarPanel::TourMenuBarPanel(Collaborators c) : c_(std::move(c)) {
  if (!c_.clock) c_.clock = &Clock::shared();
}

TourMenuBarPanel::~TourMenuBarPanel() { *alive_ = false; }

void TourMenuBarPanel::present(const TourCalloutContent& content, const QRectF& icon) {
  QRectF area = icon;
  const QList<Screen> screens = c_.screens ? c_.screens() : QList<Screen>{};
  if (!screens.isEmpty()) {
    area = screens.first().visibleFrame;
    for (const Screen& s : screens)
      if (s.frame.intersects(icon)) {
        area = s.visibleFrame;
        break;
      }
  }
  if (!surface_) surface_ = c_.makeSurface();
  surface_->setContent(content);
  const QSizeF size = surface_->fittingSize();
  surface_->setFrame(QRectF(TourCalloutLayout::menuBarPanelOrigin(icon, size, area), size));
  ++fadeGeneration_;
  if (isShown_) return;
  isShown_ = true;
  const bool reduce = c_.reduceMotion && c_.reduceMotion();
  if (!surface_->isVisible()) surface_->setAlpha(reduce ? 1 : 0, false);
  surface_->orderFront();
  surface_->setAlpha(1, !reduce);
  surface_->takeKeys();
}

bool TourMenuBarPanel::takeKeys() { return isShown_ && surface_ && surface_->takeKeys(); }

void TourMenuBarPanel::dismiss() {
  if (!isShown_ || !surface_) return;
  isShown_ = false;
  surface_->giveKeysBack();
  const int g = ++fadeGeneration_;
  if (c_.reduceMotion && c_.reduceMotion()) {
    surface_->orderOut();
    return;
  }
  surface_->setAlpha(0, true);
  std::weak_ptr<bool> alive = alive_;
  orderOut_ = c_.clock->after(0.2, [this, alive, g] {
    if (alive.expired() || fadeGeneration_ != g || isShown_ || !surface_) return;
    surface_->orderOut();
  });
}

namespace {
class QuickSurface : public TourMenuBarPanel::Surface {
 public:
  QuickSurface() {
    KelvoQml::prepareEngine(*view_.engine());
    view_.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Shown, it leaves the focus where it is; it takes the keys only when asked.
    view_.setProperty("_q_showWithoutActivating", true);
    view_.setColor(Qt::transparent);
    // Its window is what a screen reader names as the keys come into it, then
    // the card ("Product tour") they are in: the program's name, not the card's twice.
    view_.setTitle(QStringLiteral("Kelvo"));
    view_.setResizeMode(QQuickView::SizeViewToRootObject);
    view_.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Tour/TourMenuBarCallout.qml")));
    fade_.setTargetObject(&view_);
    // Hidden while another application is active, back when this one is again.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &view_, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) {
        if (std::exchange(hiddenWhileInactive_, false)) view_.show();
      } else if (view_.isVisible()) {
        hiddenWhileInactive_ = true;
        view_.hide();
      }
    });
  }
  void setContent(const TourCalloutContent& content) override {
    actions_.content = content;
    QQuickItem* root = view_.rootObject();
    if (!root) return;
    root->setProperty("actions", QVariant::fromValue<QObject*>(&actions_));
    root->setProperty("title", content.title);
    root->setProperty("message", content.message);
    root->setProperty("index", content.index);
    root->setProperty("total", content.total);
    root->setProperty("isLast", content.isLast);
    root->setProperty("canGoBack", content.canGoBack);
  }
  QSizeF fittingSize() const override {
    QQuickItem* root = view_.rootObject();
    return root ? QSizeF(root->implicitWidth(), root->implicitHeight()) : QSizeF(376, 200);
  }
  void setFrame(const QRectF& frame) override { view_.setGeometry(frame.toAlignedRect()); }
  bool isVisible() const override { return view_.isVisible(); }
  void setAlpha(double alpha, bool animated) override {
    fade_.stop();
    if (!animated) return view_.setOpacity(alpha);
    fade_.setPropertyName("opacity");
    fade_.setDuration(200);
    fade_.setEasingCurve(KelvoMotion::easeOut());
    fade_.setStartValue(view_.opacity());
    fade_.setEndValue(alpha);
    fade_.start();
  }
  void orderFront() override {
    hiddenWhileInactive_ = false;
    view_.show();
  }
  void orderOut() override {
    giveKeysBack();
    hiddenWhileInactive_ = false;
    view_.hide();
  }
  bool takeKeys() override {
    QWindow* from = QGuiApplication::focusWindow();
    // Another application has the keys: the card does not take them from it.
    if (!from || !view_.isVisible()) return false;
    if (from != &view_) keysFrom_ = from;
    view_.requestActivate();
    if (QQuickItem* root = view_.rootObject()) QMetaObject::invokeMethod(root, "takeKeys");
    return true;
  }
  void giveKeysBack() override {
    if (QGuiApplication::focusWindow() == &view_ && keysFrom_ && keysFrom_->isVisible()) keysFrom_->requestActivate();
    keysFrom_.clear();
  }

 private:
  mutable QQuickView view_;
  QPropertyAnimation fade_;
  TourPanelActions actions_;
  bool hiddenWhileInactive_ = false;
  QPointer<QWindow> keysFrom_;
};
}  // namespace

std::unique_ptr<TourMenuBarPanel> TourMenuBarPanel::live() {
  Collaborators c;
  c.makeSurface = [] { return std::make_unique<QuickSurface>(); };
  c.screens = [] {
    QList<Screen> out;
    for (QScreen* s : QGuiApplication::screens()) out.append({QRectF(s->geometry()), QRectF(s->availableGeometry())});
    return out;
  };
  c.reduceMotion = [] { return KelvoMotion::shared().reduceMotion(); };
  return std::make_unique<TourMenuBarPanel>(std::move(c));
}
