#pragma once
// The live Background Sounds views of the status menu: the item's icon (the
// speaker, or the equaliser while a sound plays or loads), the volume row at
// the top of its submenu, and one row per sound.
#include "app/statusitem/StatusMenuRows.h"
#include "menubar/NatureSoundMenuModel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

class QAction;

// Draws the item's icon from the model and animates it at most 30 times a
// second while the menu is open, a sound plays or loads, and motion is allowed.
class NatureSoundsItemIcon : public QObject {
  Q_OBJECT
 public:
  NatureSoundsItemIcon(NatureSoundMenuModel& model, std::function<bool()> reduceMotion, QObject* parent = nullptr);
  void attach(QAction* action);
  QIcon render(double time) const;
  bool isAnimating() const { return timer_.isActive(); }

 private:
  void refresh();
  NatureSoundMenuModel& model_;
  std::function<bool()> reduceMotion_;
  QPointer<QAction> action_;
  QTimer timer_;
  QElapsedTimer clock_;
};

// The round play / stop button; a turning arc while the sound loads.
class NatureSoundPlaybackButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit NatureSoundPlaybackButton(QWidget* parent = nullptr);
  void setPlayback(NatureSoundMenuPlayback playback);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NatureSoundMenuPlayback playback_ = NatureSoundMenuPlayback::stopped;
  QTimer spin_;
  int angle_ = 0;
};

// A thin slider: the pointer puts the value where it is; arrow keys step by 0.05.
class NatureSoundSlider : public QAbstractSlider {
  Q_OBJECT
 public:
  explicit NatureSoundSlider(QWidget* parent = nullptr);
  // The exact volume; the slider's own value is its whole percent, which is
  // what assistive technologies read.
  double fraction() const { return fraction_; }
  void setFraction(double value);

 signals:
  void moved(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void moveTo(double value);
  double fraction_ = 0;
  bool dragging_ = false;
};

class NatureSoundVolumeRowView : public MenuRowView {
  Q_OBJECT
 public:
  NatureSoundVolumeRowView(const MenuModelItemPtr& item, NatureSoundMenuModel& model, QWidget* parent = nullptr);
  NatureSoundPlaybackButton* button() const { return button_; }
  NatureSoundSlider* slider() const { return slider_; }

 protected:
  QColor hoverColour() const override { return Qt::transparent; }

 private:
  void refresh();
  NatureSoundMenuModel& model_;
  NatureSoundPlaybackButton* button_;
  NatureSoundSlider* slider_;
  QLabel* level_;
};

class NatureSoundMenuRowView : public MenuRowView {
  Q_OBJECT
 public:
  NatureSoundMenuRowView(const MenuModelItemPtr& item, std::function<bool()> reduceMotion, QWidget* parent = nullptr);
  // Follows the row's item: its title and whether its sound is the active one.
  void refresh();
  bool isActive() const { return active_; }
  double selectionOpacity() const { return selectionOpacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QColor hoverColour() const override;

 private:
  void applySelection(bool animated);
  std::function<bool()> reduceMotion_;
  QLabel* title_;
  bool active_ = false;
  bool pressed_ = false;
  double selectionOpacity_ = 0;
  double selectionScale_ = 0.97;
  QVariantAnimation animation_;
};
