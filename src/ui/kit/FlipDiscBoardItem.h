#pragma once
// Draws the flip-disc board for a clock text. A new text of the same length
// flips the discs that change in a wave; pausing fades the lit discs to the
// paused ink. It redraws only while its text changes or an animation runs.
// On a GPU scene graph the discs that stay are an image painted once per
// change and the discs that turn a small mesh whose frames change only its
// vertices: no painting or texture upload per frame of a flip. On the software
// scene graph the turning discs are a second image over only their own box,
// so a frame of a flip redraws that box and nothing else. Off screen (the
// window minimised or hidden) nothing animates.
#include "ui/kit/FlipDisc.h"

#include <QQuickItem>

class QSGGeometry;
class QVariantAnimation;

// Writes the discs as triangles with a colour per vertex: a fan per disc and
// around it a fringe `fringe` wide that fades to nothing, so edges come out
// antialiased. Colours are premultiplied, as the scene graph wants them.
void writeFlipDiscMesh(QSGGeometry& geometry, const QList<FlipDiscDisc>& discs, double fringe);

class FlipDiscBoardItem : public QQuickItem {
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

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 signals:
  void textChanged();
  void pausedChanged();
  void reduceMotionChanged();
  void accessibleLabelChanged();
  void animatingChanged();

 private:
  // In a window that shows: not minimised, hidden or covered whole.
  bool isOnScreen() const;

  bool completed_ = false;
  bool paused_ = false;
  bool reduceMotion_ = false;
  FlipDiscBoardState state_;
  QVariantAnimation* flip_;
  QVariantAnimation* fade_;
};
