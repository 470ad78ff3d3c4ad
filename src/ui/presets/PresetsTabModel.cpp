#include "ui/presets/PresetsTabModel.h"

#include "platform/Clock.h"
#include "session/FocusSessionPreset.h"
#include "session/SessionStore.h"
#include "ui/presets/FocusPresetForm.h"
#include "ui/presets/KelvoAppPicker.h"
#include "ui/kit/KelvoMotion.h"

#include <QVariantMap>
#include <algorithm>

namespace {
// Row and section scrolls use a critically damped spring of 0.24 s; the tour's of 0.3 s.
constexpr int kScrollMs = KelvoSpring::durationMs(0.24);
constexpr int kTourScrollMs = KelvoSpring::durationMs(0.3);

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
std::optional<QUuid> idFrom(const QString& text) {
  const QUuid id = QUuid::fromString(text);
  if (id.isNull()) return std::nullopt;
  return id;
}
}  // namespace

QString PresetGridCardText::appRulesSummary(const FocusSessionPreset& preset) {
  QStringList names;
  for (const FocusSessionPreset::AppPair& app : preset.blockedApps()) names << app.appName;
  if (names.isEmpty()) return QStringLiteral("No apps yet");
  QString text = names.mid(0, 3).join(QStringLiteral(", "));
  if (names.size() > 3) text += QStringLiteral(" +") + QString::number(names.size() - 3);
  return text;
}

PresetsTabModel::PresetsTabModel(SessionStore& store, Clock& clock, NotificationCenter& center, QObject* parent)
    : QObject(parent), store_(store), clock_(clock) {
  rows_.update(presetRows());
  connect(this, &PresetsTabModel::presetsChanged, this, [this] { rows_.update(presetRows()); });
  connect(&store_, &SessionStore::sessionsChanged, this, &PresetsTabModel::presetsChanged);
  connect(&store_, &SessionStore::hasUnrecoverablePersistenceErrorChanged, this, &PresetsTabModel::presetsChanged);
  // The tour's scroll runs at once; an object that is not a string is no target.
  tourObserver_ = center.addObserver(Notifications::kelvoTourScrollRequested, [this](const Notification& note) {
    if (note.object.typeId() != QMetaType::QString) return;
    emit scrollRequested(note.object.toString(), true, kTourScrollMs);
  });
}

QList<FocusSessionPreset> PresetsTabModel::presets() const {
  QList<FocusSessionPreset> named;
  for (const FocusSessionPreset& preset : store_.sessions())
    if (!preset.name.trimmed().isEmpty()) named << preset;
  return named;
}

QVariantList PresetsTabModel::presetRows() const {
  QVariantList rows;
  for (const FocusSessionPreset& preset : presets()) {
    rows << QVariantMap{
        {QStringLiteral("id"), idText(preset.id)},
        {QStringLiteral("name"), preset.name},
        {QStringLiteral("summary"), FocusPresetForm::summary(int(preset.blockedAppBundleIDs.size()),
                                                             int(preset.blockedDomains.size()), 0)},
        {QStringLiteral("appRulesSummary"), PresetGridCardText::appRulesSummary(preset)},
        {QStringLiteral("systemAppsSummary"), SystemAppAccessSummary::text(preset.excludedSystemAppBundleIDs.size())},
        {QStringLiteral("isSelected"), selected_ == preset.id}};
  }
  return rows;
}

QString PresetsTabModel::selectedPresetIDText() const { return selected_ ? idText(*selected_) : QString(); }

void PresetsTabModel::setSelectedPresetIDText(const QString& id) { setSelectedPresetID(idFrom(id)); }

void PresetsTabModel::setSelectedPresetID(const std::optional<QUuid>& id) {
  if (id == selected_) return;
  selected_ = id;
  emit selectedPresetIDChanged();
  emit presetsChanged();
}

void PresetsTabModel::setKeyboardFocusTarget(const QString& key) {
  if (key == focusTarget_) return;
  focusTarget_ = key;
  emit keyboardFocusTargetChanged();
  const QString use = QStringLiteral("presetUse:");
  const QString remove = QStringLiteral("presetDelete:");
  if (key.startsWith(use) || key.startsWith(remove)) {
    const QString id = key.mid(key.indexOf(QLatin1Char(':')) + 1);
    std::weak_ptr<int> alive = alive_;
    clock_.post([this, alive, id] {
      if (alive.lock()) emit scrollRequested(id, true, kScrollMs);
    });
  } else if (key == QLatin1String("savedPresetCreate")) {
    scroll(QStringLiteral("preset-library"));
  }
}

QString PresetsTabModel::deleteConfirmTitle() const {
  if (pendingDelete_)
    if (const auto preset = store_.getSession(*pendingDelete_))
      return QStringLiteral("Delete \u201C") + preset->name + QStringLiteral("\u201D?");
  return QStringLiteral("Delete preset?");
}

bool PresetsTabModel::canDeletePresets() const {
  return store_.persistenceAllowsWrites() && !store_.hasUnrecoverablePersistenceError();
}

void PresetsTabModel::setHomeSection(const QString& section) {
  if (section == homeSection_) return;
  homeSection_ = section;
  emit homeSectionChanged();
}

void PresetsTabModel::setHomeSectionRequestID(const QString& id) {
  if (id == requestID_) return;
  requestID_ = id;
  emit homeSectionChanged();
  scrollToRequestedHomeSection();
}

void PresetsTabModel::setCentersTopContent(bool on) {
  if (on == centersTopContent_) return;
  centersTopContent_ = on;
  emit layoutChanged();
}

void PresetsTabModel::setSessionIsIdle(bool idle) {
  if (idle != sessionIsIdle_) {
    sessionIsIdle_ = idle;
    emit layoutChanged();
  }
  if (idle != wasSessionIdle_) {
    wasSessionIdle_ = idle;
    scroll(QStringLiteral("home-top"));
  }
}

qreal PresetsTabModel::minimumTopContentHeight(qreal height) const {
  if (!centersTopContent_ && sessionIsIdle_) return 0;
  return std::max<qreal>(0, height - 48);
}

void PresetsTabModel::select(const QString& id) {
  const auto uuid = idFrom(id);
  if (!uuid) return;
  for (const FocusSessionPreset& preset : presets())
    if (preset.id == *uuid) {
      setSelectedPresetID(preset.id);
      emit presetSelected(idText(preset.id));
      return;
    }
}

void PresetsTabModel::setPendingDelete(const std::optional<QUuid>& id) {
  if (id == pendingDelete_) return;
  pendingDelete_ = id;
  emit pendingDeleteChanged();
}

void PresetsTabModel::setDeletionFailure(const QString& message) {
  if (message == deletionFailure_) return;
  deletionFailure_ = message;
  emit deletionFailureMessageChanged();
}

void PresetsTabModel::requestDelete(const QString& id) {
  const auto uuid = idFrom(id);
  if (!uuid || !canDeletePresets()) return;
  setDeletionFailure({});
  setPendingDelete(uuid);
  emit deleteConfirmationChanged(true);
}

void PresetsTabModel::cancelDelete() {
  const auto kept = pendingDelete_;
  setPendingDelete(std::nullopt);
  emit deleteConfirmationChanged(false);
  keysBackToDelete(kept);
}

void PresetsTabModel::alertClosed() {
  const auto kept = pendingDelete_;
  emit deleteConfirmationChanged(false);
  setPendingDelete(std::nullopt);
  keysBackToDelete(kept);
}

// Cancelled, the confirmation gives the keys back to the delete button that asked, as a desktop alert does.
void PresetsTabModel::keysBackToDelete(const std::optional<QUuid>& id) {
  if (!id || !store_.getSession(*id)) return;
  std::weak_ptr<int> alive = alive_;
  const QString key = QStringLiteral("presetDelete:") + idText(*id);
  clock_.post([this, alive, key] {
    if (alive.lock()) emit focusTargetRequested(key);
  });
}

std::optional<FocusSessionPreset> PresetsTabModel::fallbackAfterDeleting(const QList<FocusSessionPreset>& presets,
                                                                        const QUuid& deleted) {
  QList<FocusSessionPreset> rest;
  for (const FocusSessionPreset& preset : presets)
    if (preset.id != deleted) rest << preset;
  const auto key = [](const FocusSessionPreset& p) { return p.lastUsedAt.value_or(p.createdAt); };
  std::stable_sort(rest.begin(), rest.end(),
                   [&](const FocusSessionPreset& a, const FocusSessionPreset& b) { return key(a) > key(b); });
  if (rest.isEmpty()) return std::nullopt;
  return rest.first();
}

void PresetsTabModel::confirmDeletePreset() {
  if (!pendingDelete_) return;
  const QUuid id = *pendingDelete_;
  const std::optional<FocusSessionPreset> fallback = fallbackAfterDeleting(presets(), id);
  store_.deleteSession(id);
  setPendingDelete(std::nullopt);
  emit deleteConfirmationChanged(false);

  // A store that refuses writes keeps the preset: nothing was deleted, so the
  // selection and the focus stay where they were and the user is told.
  if (store_.getSession(id)) {
    setDeletionFailure(QStringLiteral("This preset could not be deleted: saved presets can't be changed right now."));
    return;
  }

  std::weak_ptr<int> alive = alive_;
  const auto focusLater = [this, alive](const QString& key) {
    clock_.post([this, alive, key] {
      if (alive.lock()) emit focusTargetRequested(key);
    });
  };
  if (selected_ == id) {
    setSelectedPresetID(std::nullopt);
    if (fallback) {
      setSelectedPresetID(fallback->id);
      emit presetSelected(idText(fallback->id));
    } else {
      focusLater(QStringLiteral("createEmptyPreset"));
    }
  } else if (fallback) {
    focusLater(QStringLiteral("savedPresetCreate"));
  } else {
    // The last preset gone takes the section and its "New preset" with it.
    focusLater(QStringLiteral("createEmptyPreset"));
  }
}

void PresetsTabModel::appear() {
  wasSessionIdle_ = sessionIsIdle_;
  scrollToRequestedHomeSection();
}

void PresetsTabModel::scroll(const QString& identifier) {
  std::weak_ptr<int> alive = alive_;
  clock_.post([this, alive, identifier] {
    if (alive.lock()) emit scrollRequested(identifier, false, kScrollMs);
  });
}

void PresetsTabModel::scrollToRequestedHomeSection() {
  if (requestID_.isEmpty()) return;
  scroll(homeSection_ == QLatin1String("presets") ? QStringLiteral("preset-library") : QStringLiteral("home-top"));
}
