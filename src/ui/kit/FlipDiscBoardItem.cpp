#include "ui/kit/FlipDiscBoardItem.h"

#include "ui/kit/KelvoMotion.h"

#include <QPainter>
#include <QVariantAnimation>

FlipDiscBoardItem::FlipDiscBoardItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), flip_(new QVariantAnimation(this)), fade_(new QVariantAnimation(this)) {
  setAntialiasing(true);
  flip_->setDuration(flipDurationMs);
  flip_->setEasingCurve(KelvoMotion::easeInOut());
  fade_->setDuration(pauseFadeDurationMs);
  fade_->setEasingCurve(KelvoMotion::easeOut());
  connect(flip_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    state_.raw = value.toDouble();
    update();
  });
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    state_.pausedAmount = value.toDouble();
    update();
  });
  for (auto* animation : {flip_, fade_})
    connect(animation, &QAbstractAnimation::stateChanged, this, &FlipDiscBoardItem::animatingChanged);
}

void FlipDiscBoardItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  completed_ = true;
}

void FlipDiscBoardItem::setText(const QString& text) {
  if (text == state_.current) return;
  if (!completed_) {
    // A new clock shows its first text at once.
    state_.previous = state_.current = text;
  } else {
    const double target = state_.advance(text, reduceMotion_);
    flip_->stop();
    if (target >= 0) {
      flip_->setStartValue(state_.raw);
      flip_->setEndValue(target);
      flip_->start();
    } else {
      state_.raw = state_.reversed ? 0 : 1;
    }
  }
  update();
  emit textChanged();
  emit accessibleLabelChanged();
}

void FlipDiscBoardItem::setPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  const double target = paused ? 1 : 0;
  fade_->stop();
  if (!completed_ || reduceMotion_) {
    state_.pausedAmount = target;
  } else {
    fade_->setStartValue(state_.pausedAmount);
    fade_->setEndValue(target);
    fade_->start();
  }
  update();
  emit pausedChanged();
  emit accessibleLabelChanged();
}

void FlipDiscBoardItem::setReduceMotion(bool reduce) {
  if (reduceMotion_ == reduce) return;
  reduceMotion_ = reduce;
  emit reduceMotionChanged();
}

QString FlipDiscBoardItem::accessibleLabel() const {
  return paused_ ? QStringLiteral("Paused at ") + state_.current : state_.current;
}

bool FlipDiscBoardItem::isAnimating() const {
  return flip_->state() == QAbstractAnimation::Running || fade_->state() == QAbstractAnimation::Running;
}

void FlipDiscBoardItem::paint(QPainter* painter) {
  paintFlipDiscBoard(*painter, size(), state_, FlipDiscInks::standard());
}
