#pragma once
// The saved-preset section of the home page: the named presets in store order
// with their row texts, the deletion with its confirmation and the choice of
// the next selection, and every scroll the page makes (to a requested section,
// to a tour target, to the focused row, to the top when a session starts or
// ends). PresetsTabView.qml draws it; the home screen owns the selection and
// the keyboard focus and hears of changes through the signals.
#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "platform/NotificationCenter.h"
#include "session/FocusSessionPreset.h"
#include "ui/kit/KelvoRowsModel.h"

class Clock;
class SessionStore;

namespace PresetGridCardText {
// The first three app names, then " +n" for the rest; "No apps yet" without apps.
QString appRulesSummary(const FocusSessionPreset& preset);
}

// The shown rows as a list model, so that a view animates the rows that come
// and go: changes arrive as insertions, removals and moves, never as a reset.
class PresetRowsModel : public KelvoRowsModel {
  Q_OBJECT
 public:
  using KelvoRowsModel::KelvoRowsModel;
};

class PresetsTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The shown rows, role "row": {id, name, summary, appRulesSummary, systemAppsSummary, isSelected}.
  Q_PROPERTY(PresetRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool hasPresets READ hasPresets NOTIFY presetsChanged)
  Q_PROPERTY(QString selectedPresetID READ selectedPresetIDText WRITE setSelectedPresetIDText NOTIFY
                 selectedPresetIDChanged)
  // The owner's focus target as its key ("presetUse:<id>", "savedPresetCreate", …).
  Q_PROPERTY(QString keyboardFocusTarget READ keyboardFocusTarget WRITE setKeyboardFocusTarget NOTIFY
                 keyboardFocusTargetChanged)
  Q_PROPERTY(bool isDeleteConfirmationShown READ isDeleteConfirmationShown NOTIFY pendingDeleteChanged)
  Q_PROPERTY(QString deleteConfirmTitle READ deleteConfirmTitle NOTIFY pendingDeleteChanged)
  Q_PROPERTY(QString deleteConfirmMessage READ deleteConfirmMessage CONSTANT)
  // False while the preset store refuses writes: deleting would change nothing.
  Q_PROPERTY(bool canDeletePresets READ canDeletePresets NOTIFY presetsChanged)
  Q_PROPERTY(QString deletionFailureMessage READ deletionFailureMessage NOTIFY deletionFailureMessageChanged)
  Q_PROPERTY(QString homeSection READ homeSection WRITE setHomeSection NOTIFY homeSectionChanged)
  Q_PROPERTY(QString homeSectionRequestID READ homeSectionRequestID WRITE setHomeSectionRequestID NOTIFY
                 homeSectionChanged)
  Q_PROPERTY(bool centersTopContent READ centersTopContent WRITE setCentersTopContent NOTIFY layoutChanged)
  Q_PROPERTY(bool sessionIsIdle READ sessionIsIdle WRITE setSessionIsIdle NOTIFY layoutChanged)

 public:
  explicit PresetsTabModel(QObject* parent = nullptr);
  PresetsTabModel(SessionStore& store, Clock& clock, NotificationCenter& center, QObject* parent = nullptr);

  QList<FocusSessionPreset> presets() const;
  QVariantList presetRows() const;
  PresetRowsModel* rows() { return &rows_; }
  bool hasPresets() const { return !presets().isEmpty(); }
  std::optional<QUuid> selectedPresetID() const { return selected_; }
  QString selectedPresetIDText() const;
  void setSelectedPresetIDText(const QString& id);
  void setSelectedPresetID(const std::optional<QUuid>& id);
  QString keyboardFocusTarget() const { return focusTarget_; }
  void setKeyboardFocusTarget(const QString& key);
  std::optional<QUuid> pendingDeletePresetID() const { return pendingDelete_; }
  bool isDeleteConfirmationShown() const { return pendingDelete_.has_value(); }
  QString deleteConfirmTitle() const;
  static QString deleteConfirmMessage() {
    return QStringLiteral("This preset will be permanently deleted. This can't be undone.");
  }
  bool canDeletePresets() const;
  QString deletionFailureMessage() const { return deletionFailure_; }
  QString homeSection() const { return homeSection_; }
  void setHomeSection(const QString& section);
  QString homeSectionRequestID() const { return requestID_; }
  void setHomeSectionRequestID(const QString& id);
  bool centersTopContent() const { return centersTopContent_; }
  void setCentersTopContent(bool on);
  bool sessionIsIdle() const { return sessionIsIdle_; }
  // Start and end of a session scroll the page to its top; pause and resume do not.
  void setSessionIsIdle(bool idle);

  Q_INVOKABLE qreal minimumTopContentHeight(qreal height) const;
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void requestDelete(const QString& id);
  Q_INVOKABLE void cancelDelete();
  // The alert closed by other means (the platform wrote its flag).
  Q_INVOKABLE void alertClosed();
  Q_INVOKABLE void confirmDeletePreset();
  Q_INVOKABLE void createPreset() { emit createPresetRequested(); }
  // The page came on screen.
  Q_INVOKABLE void appear();

  // Newest first by last use (else creation), store order on ties.
  static std::optional<FocusSessionPreset> fallbackAfterDeleting(const QList<FocusSessionPreset>& presets,
                                                                 const QUuid& deleted);

 signals:
  void presetsChanged();
  void selectedPresetIDChanged();
  void keyboardFocusTargetChanged();
  void pendingDeleteChanged();
  void deletionFailureMessageChanged();
  void homeSectionChanged();
  void layoutChanged();
  void presetSelected(const QString& id);
  void createPresetRequested();
  void deleteConfirmationChanged(bool shown);
  // The owner moves its keyboard focus to this key.
  void focusTargetRequested(const QString& key);
  // "home-top", "preset-library", a scroll identifier of the tour, or a preset's id.
  // `centred`: the view's centre goes to the viewport's centre, else its top to the top.
  void scrollRequested(const QString& identifier, bool centred, int durationMs);

 private:
  void scroll(const QString& identifier);
  void scrollToRequestedHomeSection();
  void setPendingDelete(const std::optional<QUuid>& id);
  void keysBackToDelete(const std::optional<QUuid>& id);
  void setDeletionFailure(const QString& message);

  SessionStore& store_;
  Clock& clock_;
  PresetRowsModel rows_;
  ObserverToken tourObserver_;
  std::optional<QUuid> selected_;
  QString focusTarget_;
  std::optional<QUuid> pendingDelete_;
  QString deletionFailure_;
  QString homeSection_ = QStringLiteral("top");
  QString requestID_;
  bool centersTopContent_ = false;
  bool sessionIsIdle_ = true;
  bool wasSessionIdle_ = true;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
