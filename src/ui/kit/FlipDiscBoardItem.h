#pragma once
// Draws the flip-disc board for a clock text. A new text of the same length
// flips the discs that change in a wave; pausing fades the lit discs to the
// paused ink. It repaints only while its text changes or an animation runs.
#include "ui/kit/FlipDisc.h"

#include <QQuickPaintedItem>

class QVariantAnimation;

class FlipDiscBoardItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(FlipDiscBoard)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY accessibleLabelChanged)
  Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)

 public:
  explicit FlipDiscBoardItem(QQuickItem* parent = nullptr);

  QString text() const { return state_.current; }
  void setText(const QString& text);
  bool isPaused() const { return paused_; }
  void setPaused(bool paused);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  QString accessibleLabel() const;
  bool isAnimating() const;
  const FlipDiscBoardState& boardState() const { return state_; }

  void componentComplete() override;
  void paint(QPainter* painter) override;

 signals:
  void textChanged();
  void pausedChanged();
  void reduceMotionChanged();
  void accessibleLabelChanged();
  void animatingChanged();

 private:
  bool completed_ = false;
  bool paused_ = false;
  bool reduceMotion_ = false;
  FlipDiscBoardState state_;
  QVariantAnimation* flip_;
  QVariantAnimation* fade_;
};
