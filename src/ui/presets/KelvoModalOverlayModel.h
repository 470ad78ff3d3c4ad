#pragma once
// The timings of the modal overlay: the dialog presents on the main loop's
// next turn after it comes on screen, and a dismissal tells the owner once,
// after the exit animation has run. KelvoModalOverlay.qml draws from it.
#include "platform/Clock.h"
#include "ui/kit/KelvoMotion.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class KelvoModalOverlayModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool presented READ isPresented NOTIFY presentedChanged)
  // Sent away: its exit runs until the owner hears of the dismissal.
  Q_PROPERTY(bool leaving READ isLeaving NOTIFY presentedChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(int presentationMs READ presentationMs NOTIFY reduceMotionChanged)
  Q_PROPERTY(int backdropMs READ backdropMs CONSTANT)
  Q_PROPERTY(qreal hiddenScale READ hiddenScale NOTIFY reduceMotionChanged)
  Q_PROPERTY(qreal hiddenOffset READ hiddenOffset NOTIFY reduceMotionChanged)

 public:
  explicit KelvoModalOverlayModel(QObject* parent = nullptr);
  KelvoModalOverlayModel(Clock& clock, QObject* parent = nullptr);

  bool isPresented() const { return presented_; }
  bool isLeaving() const { return leaving_; }
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool on);

  // Reduce motion: a 0.12 s ease-out fade. Else a critically damped spring
  // of response 0.24 s, drawn as an ease-out of the length it settles in.
  int presentationMs() const { return reduceMotion_ ? 120 : KelvoSpring::durationMs(0.24); }
  int backdropMs() const { return 140; }
  double dismissalDelay() const { return reduceMotion_ ? 0.12 : 0.18; }
  qreal hiddenScale() const { return reduceMotion_ ? 1.0 : 0.975; }
  qreal hiddenOffset() const { return reduceMotion_ ? 0.0 : 8.0; }

  // The overlay came on screen: present on the next turn.
  Q_INVOKABLE void appear();
  // Safe to call any number of times; ignored before the first presentation.
  Q_INVOKABLE void dismiss();

 signals:
  void presentedChanged();
  void reduceMotionChanged();
  // The owner's one callback, at the end of every dismissal.
  void dismissed();

 private:
  Clock& clock_;
  bool presented_ = false;
  bool appeared_ = false;
  bool leaving_ = false;
  bool reduceMotion_ = false;
  Timer dismissal_;
};
