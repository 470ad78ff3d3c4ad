#include "ui/whatsnew/KelvoWhatsNewPager.h"

#include <QVariantMap>
#include <cmath>

KelvoWhatsNewPager::KelvoWhatsNewPager(KelvoWhatsNew::Edition edition, QObject* parent)
    : QObject(parent), edition_(std::move(edition)) {}

QString KelvoWhatsNewPager::primaryTitle() const {
  return index_ < count() - 1 ? QStringLiteral("Next") : QStringLiteral("Continue");
}

QString KelvoWhatsNewPager::currentSlideLabel() const {
  if (index_ < 0 || index_ >= count()) return {};
  return KelvoWhatsNew::slideLabel(index_, count(), edition_.items.at(index_));
}

QString KelvoWhatsNewPager::visualName(KelvoWhatsNew::Visual visual) {
  switch (visual) {
    case KelvoWhatsNew::Visual::pickAppsToBlock: return QStringLiteral("pickAppsToBlock");
    case KelvoWhatsNew::Visual::rebuiltPresets: return QStringLiteral("rebuiltPresets");
    case KelvoWhatsNew::Visual::websitesOnly: return QStringLiteral("websitesOnly");
  }
  return {};
}

QVariantList KelvoWhatsNewPager::slides() const {
  QVariantList list;
  for (const auto& item : edition_.items)
    list << QVariantMap{{QStringLiteral("visual"), visualName(item.visual)},
                        {QStringLiteral("title"), item.title},
                        {QStringLiteral("detail"), item.detail}};
  return list;
}

void KelvoWhatsNewPager::primary() {
  if (index_ < count() - 1)
    move(index_ + 1);
  else if (onFinish)
    onFinish();
}

void KelvoWhatsNewPager::back() {
  if (index_ == 0) return;
  move(index_ - 1);
}

void KelvoWhatsNewPager::select(int index) {
  if (index < 0 || index >= count()) return;
  move(index);
}

void KelvoWhatsNewPager::close() {
  if (onClose) onClose();
}

void KelvoWhatsNewPager::handle(Key key) {
  switch (key) {
    case Key::left: back(); break;
    // Never closes the window, unlike the primary button.
    case Key::right:
      if (index_ < count() - 1) move(index_ + 1);
      break;
  }
}

void KelvoWhatsNewPager::swipe(SwipePhase phase, double fingerDeltaX) {
  if (phase == SwipePhase::ended) {
    swipeTravel_ = 0;
    swipeHandled_ = false;
    return;
  }
  if (phase == SwipePhase::began) {
    swipeTravel_ = 0;
    swipeHandled_ = false;
  }
  swipeTravel_ += fingerDeltaX;
  if (swipeHandled_ || std::abs(swipeTravel_) < kSwipeThreshold) return;
  swipeHandled_ = true;
  // Fingers moving left pull the next slide in.
  handle(swipeTravel_ < 0 ? Key::right : Key::left);
}

void KelvoWhatsNewPager::move(int target) {
  if (target == index_) return;
  const Direction direction = index_ > target ? Direction::backward : Direction::forward;
  if (direction != direction_) {
    direction_ = direction;
    emit directionChanged();
  }
  index_ = target;
  emit indexChanged();
}
