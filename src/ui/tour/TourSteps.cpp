#include "TourSteps.h"

#include "platform/PlatformWording.h"

namespace {
struct TargetName {
  TourTargetID id;
  const char* raw;
};
constexpr TargetName targetNames[] = {
    {TourTargetID::createPreset, "createPreset"},     {TourTargetID::currentPreset, "currentPreset"},
    {TourTargetID::savedPresets, "savedPresets"},     {TourTargetID::presetRules, "presetRules"},
    {TourTargetID::launchControls, "launchControls"}, {TourTargetID::menuBarIcon, "menuBarIcon"},
    {TourTargetID::scheduleTab, "scheduleTab"},       {TourTargetID::settingsTab, "settingsTab"},
    {TourTargetID::contentModal, "contentModal"},
};

struct StepName {
  TourStep::ID id;
  const char* raw;
};
constexpr StepName stepNames[] = {
    {TourStep::ID::createPreset, "create_preset"}, {TourStep::ID::presetRules, "preset_rules"},
    {TourStep::ID::launchControls, "launch_controls"}, {TourStep::ID::menuBar, "menu_bar"},
    {TourStep::ID::schedule, "schedule"},          {TourStep::ID::settings, "settings"},
};
}  // namespace

QList<TourTargetID> Tour::allTargets() {
  QList<TourTargetID> all;
  for (const auto& n : targetNames) all.append(n.id);
  return all;
}

QString Tour::rawValue(TourTargetID id) {
  for (const auto& n : targetNames)
    if (n.id == id) return QString::fromLatin1(n.raw);
  return {};
}

std::optional<TourTargetID> Tour::targetFromRaw(const QString& raw) {
  for (const auto& n : targetNames)
    if (raw == QLatin1String(n.raw)) return n.id;
  return std::nullopt;
}

QString Tour::scrollID(TourTargetID id) { return QStringLiteral("tour-") + rawValue(id); }

QString Tour::rawValue(TourMode mode) {
  return mode == TourMode::firstRun ? QStringLiteral("first_run") : QStringLiteral("replay");
}

std::optional<TourMode> Tour::modeFromRaw(const QString& raw) {
  if (raw == QLatin1String("first_run")) return TourMode::firstRun;
  if (raw == QLatin1String("replay")) return TourMode::replay;
  return std::nullopt;
}

QString TourStep::rawValue(ID id) {
  for (const auto& n : stepNames)
    if (n.id == id) return QString::fromLatin1(n.raw);
  return {};
}

std::optional<TourStep::ID> TourStep::idFromRaw(const QString& raw) {
  for (const auto& n : stepNames)
    if (raw == QLatin1String(n.raw)) return n.id;
  return std::nullopt;
}

QList<TourStep::ID> TourStep::allIDs() {
  QList<ID> all;
  for (const auto& n : stepNames) all.append(n.id);
  return all;
}

const QList<TourStep>& TourStep::firstRun() {
  static const QList<TourStep> steps = [] {
    using T = TourTargetID;
    QList<TourStep> s;
    s.append({ID::createPreset,
              {T::createPreset, T::currentPreset, T::savedPresets},
              {QStringLiteral("Start with a preset"),
               QStringLiteral("A preset is a saved focus setup: the apps and websites to block.")},
              {{T::currentPreset,
                {QStringLiteral("This is your preset"),
                 QStringLiteral("Press Edit to change its apps and sites. Your other presets are listed below.")}},
               {T::savedPresets,
                {QStringLiteral("Your presets live here"),
                 QStringLiteral("Press Use to open one, or New preset to add another.")}}},
              Advance::targetClick});
    s.append({ID::presetRules,
              {T::presetRules},
              {QStringLiteral("Choose what to block"),
               PlatformWording::adapt(QStringLiteral(
                   "During focus, Kelvo hides the apps you pick and blocks these sites in Safari and Chrome."))},
              {},
              Advance::presetSaved});
    s.append({ID::launchControls,
              {T::launchControls},
              {QStringLiteral("Pick a length and start"),
               QStringLiteral("Pick a length or No limit, then press Start Focus.")},
              {},
              Advance::next});
    s.append({ID::menuBar,
              {T::menuBarIcon},
              {PlatformWording::adapt(QStringLiteral("Kelvo lives in the menu bar")),
               QStringLiteral("Start a preset, pause or end a session from here, even with this window closed.")},
              {},
              Advance::next});
    s.append({ID::schedule,
              {T::scheduleTab},
              {QStringLiteral("Let sessions start on their own"),
               QStringLiteral("Give a preset days and hours, and Kelvo starts it on time while the app is open.")},
              {},
              Advance::targetClick});
    s.append({ID::settings,
              {T::settingsTab},
              {QStringLiteral("Account, help and this tour"),
               QStringLiteral("Your account and the help pages are in Settings. Replay this tour from General.")},
              {},
              Advance::targetClick});
    return s;
  }();
  return steps;
}
