#include "TourOverlayModel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

#include "TourTargets.h"

namespace {
// Wrapped text height: every line's height plus the extra line spacing.
double textHeight(const QString& text, const QFont& font, double width, double lineSpacing) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double height = 0;
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height();
    ++lines;
  }
  layout.endLayout();
  if (lines > 1) height += (lines - 1) * lineSpacing;
  return std::ceil(height);
}
}  // namespace

TourOverlayModel::TourOverlayModel(QObject* parent) : QObject(parent) {
  setController(nullptr);
  connect(&TourTargetRegistry::shared(), &TourTargetRegistry::changed, this, [this] {
    if (!framesSource_) refresh();
  });
}

FirstRunTourController* TourOverlayModel::controller() const {
  return controller_ ? controller_.data() : FirstRunTourController::shared();
}

void TourOverlayModel::setController(FirstRunTourController* controller) {
  for (const auto& c : controllerConnections_) disconnect(c);
  controllerConnections_.clear();
  controller_ = controller;
  FirstRunTourController* tour = this->controller();
  if (!tour) return;
  controllerConnections_ << connect(tour, &FirstRunTourController::phaseChanged, this, [this] {
    trackWindow();
    resolve(true);
  });
  controllerConnections_ << connect(tour, &FirstRunTourController::pausedChanged, this, [this] {
    const bool paused = this->controller() && this->controller()->isPaused();
    if (paused == hiddenForModal_) return;
    hiddenForModal_ = paused;
    emit hiddenForModalChanged();
  });
  controllerConnections_ << connect(tour, &FirstRunTourController::targetsChanged, this, [this] { refreshContent(); });
}

void TourOverlayModel::setOverlay(QQuickItem* overlay) {
  if (overlay_ == overlay) return;
  if (overlay_) disconnect(overlay_, nullptr, this, nullptr);
  overlay_ = overlay;
  if (overlay_) {
    auto resized = [this] { resolve(false); };
    connect(overlay_, &QQuickItem::widthChanged, this, resized);
    connect(overlay_, &QQuickItem::heightChanged, this, resized);
    connect(overlay_, &QQuickItem::windowChanged, this, [this] { trackWindow(); });
  }
  trackWindow();
  emit overlayChanged();
  refresh();
  resolve(false);
}

// Frames are read once per drawn frame while a tour runs, so the spotlight
// keeps up with scrolling and resizing.
void TourOverlayModel::trackWindow() {
  QQuickWindow* window = overlay_ ? overlay_->window() : nullptr;
  const bool running = controller() && !controller()->phase().isInactive();
  if (!running) window = nullptr;
  if (window == window_) return;
  disconnect(frameConnection_);
  window_ = window;
  if (!window_) return;
  frameConnection_ = connect(window_, &QQuickWindow::afterAnimating, this, &TourOverlayModel::refresh);
  window_->update();
}

QRectF TourOverlayModel::bounds() const {
  return overlay_ ? QRectF(0, 0, overlay_->width(), overlay_->height()) : QRectF();
}

QMap<TourTargetID, QRectF> TourOverlayModel::frames() const {
  if (framesSource_) return framesSource_();
  return TourTargetRegistry::shared().frames(overlay_);
}

int TourOverlayModel::cardAlignment() const {
  if (!hasCard()) return 1;
  switch (TourCalloutLayout::alignment(display_->card->side)) {
    case TourCalloutLayout::CardAlignment::top: return 0;
    case TourCalloutLayout::CardAlignment::bottom: return 1;
    case TourCalloutLayout::CardAlignment::center: return 2;
  }
  return 1;
}

QString TourOverlayModel::stepKey() const {
  if (!display_) return {};
  return QString::number(display_->shown.index) + QLatin1Char(':') + Tour::rawValue(display_->shown.target);
}

void TourOverlayModel::classify(const QMap<TourTargetID, QRectF>& frames, const QRectF& bounds,
                                QSet<TourTargetID>& present, QSet<TourTargetID>& visible) {
  for (auto it = frames.begin(); it != frames.end(); ++it) {
    const QRectF& r = it.value();
    if (r.width() < 1 || r.height() < 1) continue;
    present.insert(it.key());
    const QRectF inside = r.intersected(bounds);
    if (!inside.isEmpty() && inside.width() * inside.height() >= 0.5 * r.width() * r.height())
      visible.insert(it.key());
  }
}

double TourOverlayModel::estimatedCardHeight(const QString& title, const QString& message) {
  QFont titleFont;
  titleFont.setPixelSize(14);
  titleFont.setWeight(QFont::DemiBold);
  QFont messageFont;
  messageFont.setPixelSize(13);
  const double titleHeight = textHeight(title, titleFont, 258, 1);
  const double messageHeight = textHeight(message, messageFont, 288, 3);
  return std::max(titleHeight + 3, 25.0) + 16 + 6 + messageHeight + 16 + 27 + 16;
}

TourOverlayModel::Display TourOverlayModel::makeDisplay(const TourShownStep& shown,
                                                        const QMap<TourTargetID, QRectF>& frames) const {
  Display d;
  d.shown = shown;
  if (shown.target != TourTargetID::menuBarIcon && frames.contains(shown.target)) {
    d.hole = frames.value(shown.target).adjusted(-8, -8, 8, 8);
    d.hasCutout = true;
    const TourCalloutContent content = controller()->calloutContent(shown);
    const QSizeF card(320, estimatedCardHeight(content.title, content.message));
    d.card = TourCalloutLayout::place(d.hole, card, bounds());
    return d;
  }
  // No target in the window: the old cut-out shrinks into its centre.
  const QPointF centre = display_ ? display_->hole.center() : bounds().center();
  d.hole = QRectF(centre, QSizeF(0, 0));
  return d;
}

void TourOverlayModel::report(const QMap<TourTargetID, QRectF>& frames) {
  FirstRunTourController* tour = controller();
  if (!tour || !overlay_) return;
  QSet<TourTargetID> present, visible;
  classify(frames, bounds(), present, visible);
  tour->updateTargets(present, visible);
}

void TourOverlayModel::refresh() {
  if (!overlay_) return;
  const auto f = frames();
  report(f);
  follow(f);
}

void TourOverlayModel::resolve(bool animated) {
  FirstRunTourController* tour = controller();
  if (!tour) return;
  const TourPhase phase = tour->phase();
  if (phase.isInactive()) {
    // Cleared, so that the first step of a later tour is heard again.
    if (!announcedText_.isEmpty()) {
      announcedText_.clear();
      emit announcedTextChanged();
    }
    return setDisplay(std::nullopt, animated);
  }
  if (phase.isResolving()) return;
  const Display next = makeDisplay(phase.shown(), frames());
  if (display_ && *display_ == next) return;
  const bool sameStep = display_ && display_->shown == next.shown;
  setDisplay(next, animated);
  if (sameStep) return;
  const QString title = tour->calloutContent(next.shown).title;
  if (title != announcedText_) {
    announcedText_ = title;
    emit announcedTextChanged();
  }
  emit announcement(title);
}

void TourOverlayModel::follow(const QMap<TourTargetID, QRectF>& frames) {
  FirstRunTourController* tour = controller();
  if (!tour || !display_) return;
  const TourPhase phase = tour->phase();
  if (!phase.isShowing() || !(phase.shown() == display_->shown)) return;
  const Display next = makeDisplay(phase.shown(), frames);
  const QRectF a = display_->hole, b = next.hole;
  if (std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5 && std::abs(a.width() - b.width()) <= 0.5 &&
      std::abs(a.height() - b.height()) <= 0.5)
    return;
  setDisplay(next, false);
}

void TourOverlayModel::setDisplay(std::optional<Display> display, bool animated) {
  if (display == display_) return;
  display_ = std::move(display);
  animated_ = animated;
  refreshContent();
  emit displayChanged();
}

void TourOverlayModel::refreshContent() {
  FirstRunTourController* tour = controller();
  if (!display_ || !tour) return;
  content_ = tour->calloutContent(display_->shown);
  emit contentChanged();
}

void TourOverlayModel::next() {
  if (auto* tour = controller()) tour->next();
}
void TourOverlayModel::back() {
  if (auto* tour = controller()) tour->back();
}
void TourOverlayModel::skip() {
  if (auto* tour = controller()) tour->skip();
}

bool TourOverlayModel::isInHole(double x, double y) const {
  if (!hasCutout()) return false;
  // The cut-out's rounded corners (12) belong to the dimmed layer.
  const QRectF h = display_->hole;
  if (!h.contains(x, y)) return false;
  const double r = std::min({12.0, h.width() / 2, h.height() / 2});
  const double cx = std::clamp(x, h.left() + r, h.right() - r);
  const double cy = std::clamp(y, h.top() + r, h.bottom() - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}
