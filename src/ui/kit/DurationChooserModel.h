/*
 * Exposes the chooser's state to QML as properties and invokable actions. The readout, the step
 * flags and the chips are computed from the length on each read and share its change signal, so
 * another value derived from the length must notify the same way; the dimensions depend on the
 * size in the same manner. appear brings the length to whole minutes, which the text and the
 * stepping rely on, as both divide by 60 and drop the rest.
 */
#pragma once
// State and rules of the duration chooser: the length (owned by the caller,
// bound two-way), the minutes field and its focus, stepping and the chips.
// The QML view only lays these out.
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class DurationChooserModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int selectedSeconds READ selectedSeconds WRITE setSelectedSeconds NOTIFY selectedSecondsChanged)
  Q_PROPERTY(bool isEditingMinutes READ isEditingMinutes WRITE setEditingMinutes NOTIFY isEditingMinutesChanged)
  Q_PROPERTY(QString minutesText READ minutesText WRITE setMinutesText NOTIFY minutesTextChanged)
  Q_PROPERTY(bool minutesFieldFocused READ minutesFieldFocused WRITE setMinutesFieldFocused NOTIFY
                 minutesFieldFocusedChanged)
  Q_PROPERTY(Size size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QString readout READ readout NOTIFY selectedSecondsChanged)
  Q_PROPERTY(bool canStepDown READ canStepDown NOTIFY selectedSecondsChanged)
  Q_PROPERTY(bool canStepUp READ canStepUp NOTIFY selectedSecondsChanged)
  Q_PROPERTY(QVariantList chips READ chips NOTIFY selectedSecondsChanged)
  // Dimensions of the current size.
  Q_PROPERTY(int spacing READ spacing NOTIFY sizeChanged)
  Q_PROPERTY(int readoutHeight READ readoutHeight NOTIFY sizeChanged)
  Q_PROPERTY(int readoutFontSize READ readoutFontSize NOTIFY sizeChanged)
  Q_PROPERTY(int fieldWidth READ fieldWidth NOTIFY sizeChanged)
  Q_PROPERTY(int suffixFontSize READ suffixFontSize NOTIFY sizeChanged)

 public:
  enum class Size { Popover, Modal };
  Q_ENUM(Size)

  explicit DurationChooserModel(QObject* parent = nullptr);

  int selectedSeconds() const { return selectedSeconds_; }
  void setSelectedSeconds(int seconds);
  bool isEditingMinutes() const { return editing_; }
  void setEditingMinutes(bool editing);
  QString minutesText() const { return minutesText_; }
  void setMinutesText(const QString& text);
  bool minutesFieldFocused() const { return fieldFocused_; }
  void setMinutesFieldFocused(bool focused);
  Size size() const { return size_; }
  void setSize(Size size);

  QString readout() const;
  // True from 6 minutes up, since 5 is the lowest stepped value: 300 seconds gives false, 360
  // gives true. No limit, stored as 0, gives false too.
  bool canStepDown() const { return selectedSeconds_ >= 360; }
  // Needs a real limit below 1440 minutes, so both 0 and 86400 seconds give false.
  bool canStepUp() const { return selectedSeconds_ >= 1 && selectedSeconds_ < 86400; }
  // One map per chip: title, minutes, isOn.
  QVariantList chips() const;

  int spacing() const { return size_ == Size::Popover ? 12 : 16; }
  int readoutHeight() const { return size_ == Size::Popover ? 36 : 44; }
  int readoutFontSize() const { return size_ == Size::Popover ? 28 : 34; }
  int fieldWidth() const { return size_ == Size::Popover ? 80 : 96; }
  int suffixFontSize() const { return size_ == Size::Popover ? 13 : 15; }

  // The chooser came on screen: the length is rounded to whole minutes.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void beginEditing();
  // Does nothing unless editing is on. Typed lengths are stored as the text changes, so there is
  // nothing left to commit here.
  Q_INVOKABLE void endEditing();
  Q_INVOKABLE void step(int direction);
  Q_INVOKABLE void choosePreset(int minutes);

 signals:
  void selectedSecondsChanged();
  void isEditingMinutesChanged();
  void minutesTextChanged();
  void minutesFieldFocusedChanged();
  void sizeChanged();
  // Emitted last in choosePreset, when editing has ended and length and text are up to date.
  void presetChosen();

 private:
  // Writes minutesText_ directly and not through setMinutesText, so the length is not derived back
  // from the text.
  void syncText();

  int selectedSeconds_ = 0;
  bool editing_ = false;
  // May disagree with the length during editing, for instance when empty or above 1440; syncText
  // restores the agreement.
  QString minutesText_;
  // Going from true to false ends editing, so losing focus finishes the entry.
  bool fieldFocused_ = false;
  Size size_ = Size::Popover;
};
