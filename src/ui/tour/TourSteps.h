#pragma once
// The first-run tour's vocabulary: the controls it can point at, its steps and
// their texts, where a tour stands, and the callout's content.
#include <QList>
#include <QMap>
#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

enum class TourTargetID {
  createPreset,
  currentPreset,
  savedPresets,
  presetRules,
  launchControls,
  menuBarIcon,
  scheduleTab,
  settingsTab,
  contentModal,
};

inline size_t qHash(TourTargetID id, size_t seed = 0) { return ::qHash(static_cast<int>(id), seed); }

namespace Tour {
QList<TourTargetID> allTargets();
QString rawValue(TourTargetID id);
std::optional<TourTargetID> targetFromRaw(const QString& raw);
// The identifier a scrollable screen gives the child holding the target.
QString scrollID(TourTargetID id);
}  // namespace Tour

struct TourStep {
  // The step's name in analytics.
  enum class ID { createPreset, presetRules, launchControls, menuBar, schedule, settings };
  enum class Advance { next, targetClick, presetSaved };
  struct Copy {
    QString title;
    QString message;
    friend bool operator==(const Copy&, const Copy&) = default;
  };

  ID id = ID::createPreset;
  QList<TourTargetID> targets;
  Copy copy;
  QMap<TourTargetID, Copy> alternateCopy;
  Advance advance = Advance::next;

  friend bool operator==(const TourStep&, const TourStep&) = default;

  static QString rawValue(ID id);
  static std::optional<ID> idFromRaw(const QString& raw);
  static QList<ID> allIDs();
  // The one tour of the program.
  static const QList<TourStep>& firstRun();
};

struct TourShownStep {
  int index = 0;
  TourTargetID target = TourTargetID::createPreset;
  friend bool operator==(const TourShownStep&, const TourShownStep&) = default;
};

enum class TourMode { firstRun, replay };
namespace Tour {
QString rawValue(TourMode mode);
std::optional<TourMode> modeFromRaw(const QString& raw);
}  // namespace Tour

// Where the tour stands: inactive, waiting for a step's target, or showing one.
struct TourPhase {
  enum class Kind { inactive, resolving, showing };
  Kind kind = Kind::inactive;
  int stepIndex = 0;  // resolving and showing
  TourTargetID target = TourTargetID::createPreset;  // showing only

  static TourPhase inactive() { return {}; }
  static TourPhase resolving(int step) { return {Kind::resolving, step, TourTargetID::createPreset}; }
  static TourPhase showing(TourShownStep s) { return {Kind::showing, s.index, s.target}; }

  bool isInactive() const { return kind == Kind::inactive; }
  bool isShowing() const { return kind == Kind::showing; }
  bool isResolving() const { return kind == Kind::resolving; }
  TourShownStep shown() const { return {stepIndex, target}; }

  friend bool operator==(const TourPhase& a, const TourPhase& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::inactive) return true;
    if (a.kind == Kind::resolving) return a.stepIndex == b.stepIndex;
    return a.stepIndex == b.stepIndex && a.target == b.target;
  }
};

// One callout: its texts, progress and actions.
struct TourCalloutContent {
  QString title;
  QString message;
  int index = 0;
  int total = 0;
  bool isLast = false;
  bool canGoBack = false;
  std::function<void()> onNext;
  std::function<void()> onBack;
  std::function<void()> onClose;
};

// The animations every tour view shares.
namespace TourMotion {
inline constexpr double stepResponse = 0.35;  // spring
inline constexpr double stepDamping = 0.85;
inline constexpr int fadeMs = 200;  // ease-out
inline constexpr double cardTransitionScale = 0.96;
}  // namespace TourMotion
