#pragma once
// Which slide of the what's-new window is current, and every way of moving:
// the buttons, the dots, the arrow keys and two-finger swipes. The slide view
// reads it and changes slides only through it. Main thread only.
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "ui/whatsnew/KelvoWhatsNew.h"

class KelvoWhatsNewPager : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the what's-new window")
  Q_PROPERTY(int index READ index NOTIFY indexChanged)
  Q_PROPERTY(int count READ count CONSTANT)
  Q_PROPERTY(Direction direction READ direction NOTIFY directionChanged)
  Q_PROPERTY(bool isFirst READ isFirst NOTIFY indexChanged)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY indexChanged)
  Q_PROPERTY(QString slideLabel READ currentSlideLabel NOTIFY indexChanged)
  Q_PROPERTY(QString heading READ heading CONSTANT)
  // One map per slide: visual (the Visual's name), title, detail.
  Q_PROPERTY(QVariantList slides READ slides CONSTANT)

 public:
  enum class Direction { forward, backward };
  Q_ENUM(Direction)
  enum class Key { left, right };
  enum class SwipePhase { began, changed, ended };

  // Finger travel, in points, that turns one gesture into one page move.
  static constexpr double kSwipeThreshold = 40;

  explicit KelvoWhatsNewPager(KelvoWhatsNew::Edition edition, QObject* parent = nullptr);

  const KelvoWhatsNew::Edition& edition() const { return edition_; }
  int index() const { return index_; }
  int count() const { return int(edition_.items.size()); }
  Direction direction() const { return direction_; }
  bool isFirst() const { return index_ == 0; }
  QString primaryTitle() const;
  QString currentSlideLabel() const;
  static QString heading() { return QStringLiteral("What's new in Kelvo 1.1"); }
  QVariantList slides() const;

  std::function<void()> onFinish;
  std::function<void()> onClose;

  Q_INVOKABLE void primary();
  Q_INVOKABLE void back();
  // A page dot: anything outside the slides is ignored.
  Q_INVOKABLE void select(int index);
  // The slide view's exit command.
  Q_INVOKABLE void close();
  void handle(Key key);
  // fingerDeltaX: the fingers' horizontal movement since the last event,
  // positive to the right.
  void swipe(SwipePhase phase, double fingerDeltaX);

  static QString visualName(KelvoWhatsNew::Visual visual);

 signals:
  void indexChanged();
  void directionChanged();

 private:
  void move(int target);

  KelvoWhatsNew::Edition edition_;
  int index_ = 0;
  Direction direction_ = Direction::forward;
  double swipeTravel_ = 0;
  bool swipeHandled_ = false;
};
