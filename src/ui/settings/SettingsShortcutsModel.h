#pragma once
// The Shortcuts page and its recorder sheet. The page keeps no bindings of
// its own: rows read the shortcut manager afresh (repairing a malformed stored
// value on the way); it holds only the action being recorded, the recorder's
// message and the page's status line. Main thread only.
#include "hotkeys/HotkeyManager.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class SettingsShortcutsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screen")
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)
  Q_PROPERTY(QString recorderTitle READ recorderTitle NOTIFY recordingChanged)
  Q_PROPERTY(QString recorderCurrentBinding READ recorderCurrentBinding NOTIFY recordingChanged)
  Q_PROPERTY(QString recorderAccessibilityLabel READ recorderAccessibilityLabel NOTIFY recordingChanged)
  Q_PROPERTY(QString validationMessage READ validationMessageText NOTIFY recordingChanged)

 public:
  using Action = HotkeyManager::Action;
  using Binding = HotkeyManager::ShortcutBinding;

  struct Row {
    Action action;
    QString title;
    Binding binding;
    QStringList keyCaps;  // one per key of the display string ("Ctrl", "Shift", "F"); empty without a binding
    std::optional<QString> subtitle;
    std::optional<QString> errorMessage;
  };

  SettingsShortcutsModel(HotkeyManager& hotkeys, NotificationCenter* center, QObject* parent = nullptr);
  ~SettingsShortcutsModel() override;

  // Reads every binding (a malformed one is stored as the empty binding).
  QList<Row> rowList() const;
  QVariantList rows() const;
  std::optional<QString> subtitle(Action action) const;
  std::optional<QString> errorMessage(Action action) const;

  const std::optional<QString>& statusMessage() const { return statusMessage_; }
  QString statusMessageText() const { return statusMessage_.value_or(QString()); }
  const std::optional<Action>& recordingAction() const { return recordingAction_; }
  bool isRecording() const { return recordingAction_.has_value(); }
  QString recorderTitle() const;
  QString recorderCurrentBinding() const;
  QString recorderAccessibilityLabel() const;
  const std::optional<QString>& validationMessage() const { return validationMessage_; }
  QString validationMessageText() const { return validationMessage_.value_or(QString()); }

  // The binding of a key press, or none for a key without a stored code.
  static std::optional<Binding> binding(int qtKey, Qt::KeyboardModifiers modifiers);
  // Qt's modifiers as the bits of a stored binding.
  static quint32 bindingModifiers(Qt::KeyboardModifiers modifiers);

  Q_INVOKABLE void beginRecording(int actionIndex);
  Q_INVOKABLE void cancelRecording();
  // A key press in the recorder: Escape cancels whatever is held, a modifier
  // key alone does nothing, a press without Ctrl, Super or Alt shows
  // why; anything else is recorded. Answers whether the press was used.
  Q_INVOKABLE bool handleKeyPress(int qtKey, int qtModifiers);
  void acceptCapturedBinding(const Binding& binding);
  void recordShortcut(Action action, const Binding& binding);
  Q_INVOKABLE void disable(int actionIndex);
  Q_INVOKABLE void resetToDefaults();

 signals:
  void rowsChanged();
  void statusMessageChanged();
  void recordingChanged();
  // The recorder refused a press with the message it already shows: said again.
  void validationRepeated();

 private:
  void setStatusMessage(std::optional<QString> message);
  void setRecordingAction(std::optional<Action> action);
  static std::optional<Action> actionAt(int index);

  HotkeyManager& hotkeys_;
  std::optional<Action> recordingAction_;
  std::optional<QString> statusMessage_;
  std::optional<QString> validationMessage_;
  std::vector<ObserverToken> observers_;
};
