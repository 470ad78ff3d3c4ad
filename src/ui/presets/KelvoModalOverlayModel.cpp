#include "ui/presets/KelvoModalOverlayModel.h"

#include <QPointer>

KelvoModalOverlayModel::KelvoModalOverlayModel(QObject* parent) : KelvoModalOverlayModel(Clock::shared(), parent) {}

KelvoModalOverlayModel::KelvoModalOverlayModel(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void KelvoModalOverlayModel::setReduceMotion(bool on) {
  if (reduceMotion_ == on) return;
  reduceMotion_ = on;
  emit reduceMotionChanged();
}

void KelvoModalOverlayModel::appear() {
  if (appeared_) return;
  appeared_ = true;
  QPointer<KelvoModalOverlayModel> self(this);
  clock_.post([self] {
    if (!self || self->presented_) return;
    self->presented_ = true;
    emit self->presentedChanged();
  });
}

void KelvoModalOverlayModel::dismiss() {
  if (!presented_) return;
  presented_ = false;
  leaving_ = true;
  emit presentedChanged();
  dismissal_ = clock_.after(dismissalDelay(), [this] { emit dismissed(); });
}
