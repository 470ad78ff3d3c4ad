#pragma once
// The live Background Sounds views of the status menu: the item itself, the
// volume row at the top of its submenu, and one row per sound.
#include "app/statusitem/StatusMenuRows.h"
#include "menubar/NatureSoundMenuModel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <optional>
#include <utility>

class QSpacerItem;

// The Background Sounds item as the menu shows it: the speaker (or the
// equaliser while a sound plays or loads), "Background Sounds" with its
// subtitle, and the submenu's chevron, over a rounded highlight while the
// model says the item is highlighted. It lets every mouse event through to
// the menu, which highlights the item and opens its submenu; assistive
// technologies read the action's own title.
//
// The speaker and the equaliser swap with a fade, the new one grown from 0.9;
// a new subtitle comes up from 4 points below while fading in and the old one
// leaves 4 points up while fading out. With reduce motion both only fade and
// the equaliser stands still; otherwise it is redrawn at most 30 times a
// second while the menu is open and the item shows.
class NatureSoundsMenuItemView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 22;
  NatureSoundsMenuItemView(NatureSoundMenuModel& model, std::function<bool()> reduceMotion, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  // One subtitle as drawn: its text, how far below its place, and its opacity.
  struct Subtitle {
    QString text;
    double offset = 0;
    double opacity = 1;
  };
  Subtitle subtitle() const;
  // The one making way while a new subtitle comes in (no text otherwise).
  Subtitle leavingSubtitle() const;
  bool isSubtitleChanging() const { return subtitleChange_.state() == QAbstractAnimation::Running; }
  bool isSwapping() const { return swap_.state() == QAbstractAnimation::Running; }
  // The speaker or the equaliser as drawn: its opacity and its scale about its centre.
  struct Icon {
    bool speaker = true;
    double opacity = 1;
    double scale = 1;
  };
  Icon icon() const;
  // The one giving way while the other comes in (opacity 0 otherwise).
  Icon leavingIcon() const;
  bool isAnimating() const { return timer_.isActive(); }
  // Where the title starts: the column where the menu's style starts the
  // text of the rows it draws itself, at least 21 points in.
  double titleX() const;
  // Where the subtitle starts, for a look at what is drawn.
  double subtitleX() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void paintIcon(QPainter& painter, const Icon& icon, double time);
  bool reduced() const { return reduceMotion_ && reduceMotion_(); }
  bool animates() const { return isVisible() && model_.animatesChanges(); }
  void curve(QVariantAnimation& animation) const;
  void measureMenuColumns() const;
  NatureSoundMenuModel& model_;
  // From the menu's style, once: where its rows' text starts, and how far
  // from the right edge the middle of its submenu arrow is (-1: none drawn).
  mutable std::optional<std::pair<double, double>> menuColumns_;
  std::function<bool()> reduceMotion_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool showsSpeaker_ = true;
  QVariantAnimation swap_;  // 0 to 1: the other picture coming in
  QString subtitle_;
  QString leaving_;
  QVariantAnimation subtitleChange_;  // 0 to 1: the new subtitle coming in
};

// The round play / stop button; a turning arc while the sound loads. The
// symbol and the arc change with a fade, grown from 0.7 unless motion is
// reduced; a press shrinks it to 0.9 and dims it with a quick spring.
class NatureSoundPlaybackButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit NatureSoundPlaybackButton(QWidget* parent = nullptr);
  void setPlayback(NatureSoundMenuPlayback playback);
  void setReduceMotion(std::function<bool()> reduceMotion) { reduceMotion_ = std::move(reduceMotion); }
  bool isChanging() const { return change_.state() == QAbstractAnimation::Running; }
  // The symbol (or the spinner) as drawn: its opacity and its scale about the centre.
  struct Symbol {
    NatureSoundMenuPlayback playback = NatureSoundMenuPlayback::stopped;
    double opacity = 1;
    double scale = 1;
  };
  Symbol symbol() const;
  // The one giving way while a new one comes in (opacity 0 otherwise).
  Symbol leavingSymbol() const;
  // The circle's fill opacity: 0.055 stopped, 0.11 otherwise, moving with the symbol.
  double circleOpacity() const;
  // 0 at rest, 1 fully pressed.
  double pressAmount() const { return press_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A release off the button ends the press without a "released" signal.
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool reduced() const { return reduceMotion_ && reduceMotion_(); }
  void paintSymbol(QPainter& painter, const Symbol& symbol);
  void pressChanged(bool down);
  std::function<bool()> reduceMotion_;
  NatureSoundMenuPlayback playback_ = NatureSoundMenuPlayback::stopped;
  NatureSoundMenuPlayback previous_ = NatureSoundMenuPlayback::stopped;
  QTimer spin_;
  int angle_ = 0;
  QVariantAnimation change_;  // 0 to 1: the new symbol coming in
  QVariantAnimation pressAnimation_;
  double press_ = 0;
};

// A thin slider: the pointer puts the value where it is; Left and Right and an
// assistive technology's increment and decrement step by 0.05 (Up and Down
// are the menu's, to move between its items). Whatever sets
// the slider's own value (Home, End, the page keys, the wheel) moves the
// volume too. The drawn value follows with a spring (a quicker one while
// dragging) and the thumb grows while dragged; both are at once with reduce motion.
class NatureSoundSlider : public QAbstractSlider {
  Q_OBJECT
 public:
  explicit NatureSoundSlider(QWidget* parent = nullptr);
  // The exact volume; the slider's own value is its whole percent, which is
  // what assistive technologies read.
  double fraction() const { return fraction_; }
  void setFraction(double value);
  // Sets the volume as the user does: it is reported through moved().
  void moveTo(double value);
  void setReduceMotion(std::function<bool()> reduceMotion) { reduceMotion_ = std::move(reduceMotion); }
  // What is drawn: the value on its way and the thumb's scale.
  double shownFraction() const { return shown_; }
  double thumbScale() const { return thumbScale_; }

 signals:
  void moved(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void sliderChange(SliderChange change) override;

 private:
  void follow();
  void setDragging(bool dragging);
  bool reduced() const { return reduceMotion_ && reduceMotion_(); }
  std::function<bool()> reduceMotion_;
  double fraction_ = 0;
  double shown_ = 0;
  double thumbScale_ = 1;
  bool dragging_ = false;
  QVariantAnimation valueAnimation_;
  QVariantAnimation thumbAnimation_;
  // The thumb's soft shadow, blurred once for each diameter and pixel ratio.
  QImage thumbShadow_;
  QRectF thumbShadowRect_;
  std::pair<double, qreal> thumbShadowFor_{0, 0};
};

class NatureSoundVolumeRowView : public MenuRowView {
  Q_OBJECT
 public:
  NatureSoundVolumeRowView(const MenuModelItemPtr& item, NatureSoundMenuModel& model,
                           std::function<bool()> reduceMotion = {}, QWidget* parent = nullptr);
  NatureSoundPlaybackButton* button() const { return button_; }
  NatureSoundSlider* slider() const { return slider_; }
  // The speaker's waves shown for a volume: one a third, as far as it reaches.
  static int levelWaves(double volume);
  // As a menu item: the volume, pressed to play or stop; Left and Right step
  // the volume, Return and Space play or stop.
  QString menuTitle() const override;
  QString menuDescription() const override;
  QString menuValue() const override;
  // The volume in whole percent, as the slider reads it.
  std::optional<Amount> menuAmount() const override;
  void setMenuAmount(double percent) override;
  QStringList menuActions() const override;
  void doMenuAction(const QString& name) override;
  bool menuKey(QKeyEvent* event) override;

 protected:
  QColor hoverColour() const override { return Qt::transparent; }
  QColor keysColour() const override;
  // The level icon is drawn here rather than by a child, so assistive
  // technologies meet only the button and the slider.
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  NatureSoundMenuModel& model_;
  NatureSoundPlaybackButton* button_;
  NatureSoundSlider* slider_;
  QSpacerItem* level_;
};

// One sound: a click or an assistive technology's press chooses it. A new
// title fades in over the old; the selection's border fades, and springs in
// scale unless motion is reduced.
class NatureSoundMenuRowView : public MenuRowView {
  Q_OBJECT
 public:
  NatureSoundMenuRowView(const MenuModelItemPtr& item, std::function<bool()> reduceMotion, QWidget* parent = nullptr);
  // Follows the row's item: its title and whether its sound is the active one.
  void refresh();
  // Chooses the row's sound, as a click does.
  void press();
  QString menuDescription() const override { return accessibleDescription(); }
  // The sound playing (or loading) is the chosen one, as its border shows.
  std::optional<bool> menuChecked() const override { return active_; }
  QStringList menuActions() const override;
  void doMenuAction(const QString& name) override;
  bool isActive() const { return active_; }
  double selectionOpacity() const { return selectionOpacity_; }
  double selectionScale() const { return selectionScale_; }
  bool isTitleFading() const { return titleFade_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QColor hoverColour() const override;

 private:
  void applySelection(bool animated);
  bool reduced() const { return reduceMotion_ && reduceMotion_(); }
  std::function<bool()> reduceMotion_;
  QLabel* title_;
  bool active_ = false;
  bool pressed_ = false;
  double selectionOpacity_ = 0;
  double selectionScale_ = 0.97;
  QVariantAnimation animation_;
  QVariantAnimation scaleAnimation_;
  // The title that fades out while the new one fades in.
  QString oldTitle_;
  QVariantAnimation titleFade_;
};
