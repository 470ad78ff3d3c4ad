/*
 * Keeps a length in seconds and the text of a minutes field in agreement while either one changes.
 * Typed text is filtered in setMinutesText and, during editing, sets the length; in the other
 * direction syncText rewrites the text from the length. Stepping and presets leave editing first,
 * then change the length and sync. The setters store their value before they emit or call one
 * another, which lets the editing and focus setters call back and forth without looping.
 */
#include "ui/kit/DurationChooserModel.h"

#include "ui/kit/DurationChoice.h"

#include <QTimer>
#include <QVariantMap>

DurationChooserModel::DurationChooserModel(QObject* parent) : QObject(parent) {}

void DurationChooserModel::setSelectedSeconds(int seconds) {
  if (selectedSeconds_ == seconds) return;
  selectedSeconds_ = seconds;
  emit selectedSecondsChanged();
}

void DurationChooserModel::setEditingMinutes(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  emit isEditingMinutesChanged();
  // Focus must not outlast editing. The focus setter calls endEditing in turn, which returns at
  // once because editing_ is already false.
  if (!editing_) setMinutesFieldFocused(false);
}

void DurationChooserModel::setMinutesText(const QString& text) {
  // Only ASCII digits, at most four of them.
  QString digits;
  for (const QChar c : text) {
    if (c.unicode() >= u'0' && c.unicode() <= u'9' && digits.size() < 4) digits.append(c);
  }
  if (minutesText_ != digits) {
    minutesText_ = digits;
    emit minutesTextChanged();
  } else if (digits != text) {
    // The field holds the unfiltered text; tell it to show the stored one again.
    emit minutesTextChanged();
    return;
  }
  if (!editing_) return;
  // Empty text or 0 is no valid entry and leaves the length as it was. 2000 is capped at 1440 and
  // stores 86400 seconds, while the text stays 2000 until syncText runs.
  if (const auto minutes = DurationChoice::typedMinutes(minutesText_)) {
    setSelectedSeconds(int(qBound<qint64>(0, *minutes, DurationChoice::maximumMinutes) * 60));
  }
}

void DurationChooserModel::setMinutesFieldFocused(bool focused) {
  if (fieldFocused_ == focused) return;
  fieldFocused_ = focused;
  emit minutesFieldFocusedChanged();
  if (!fieldFocused_) endEditing();
}

void DurationChooserModel::setSize(Size size) {
  if (size_ == size) return;
  size_ = size;
  emit sizeChanged();
}

QString DurationChooserModel::readout() const { return DurationChoice::label(selectedSeconds_); }

QVariantList DurationChooserModel::chips() const {
  QVariantList list;
  for (const qint64 minutes : DurationChoice::presetMinutes()) {
    list.append(QVariantMap{{QStringLiteral("title"), DurationChoice::chipTitle(minutes)},
                            {QStringLiteral("minutes"), int(minutes)},
                            {QStringLiteral("isOn"), minutes * 60 == selectedSeconds_}});
  }
  return list;
}

void DurationChooserModel::syncText() {
  const QString text = selectedSeconds_ >= 1 ? QString::number(selectedSeconds_ / 60) : QString();
  if (minutesText_ == text) return;
  minutesText_ = text;
  emit minutesTextChanged();
}

void DurationChooserModel::appear() {
  // 90 seconds becomes 120 here, so syncText shows 2 and not the 1 that whole division would give.
  const qint64 normalized = DurationChoice::normalizedSeconds(selectedSeconds_);
  if (normalized != selectedSeconds_) setSelectedSeconds(int(normalized));
  syncText();
}

void DurationChooserModel::beginEditing() {
  syncText();
  setEditingMinutes(true);
  // The field exists only once the view has reacted to the editing flag.
  QTimer::singleShot(0, this, [this] {
    // Editing may have ended before this queued call runs; focusing then would leave focus set
    // with editing off.
    if (editing_) setMinutesFieldFocused(true);
  });
}

void DurationChooserModel::endEditing() {
  if (!editing_) return;
  setEditingMinutes(false);
  setMinutesFieldFocused(false);
  syncText();
}

void DurationChooserModel::step(int direction) {
  endEditing();
  // A length of 0 means no limit, so there is nothing to step from.
  if (selectedSeconds_ <= 0 || direction == 0) return;
  const qint64 minutes = DurationChoice::steppedMinutes(selectedSeconds_ / 60, direction);
  setSelectedSeconds(int(qBound<qint64>(0, minutes, DurationChoice::maximumMinutes) * 60));
  syncText();
}

void DurationChooserModel::choosePreset(int minutes) {
  endEditing();
  setSelectedSeconds(qMax(0, minutes) * 60);
  syncText();
  // Emitted even when this chip was already on, a case in which selectedSecondsChanged stays
  // silent.
  emit presetChosen();
}
