#include "ui/stats/KelvoAnalyticsViewModel.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "session/FocusHistoryManager.h"
#include "stats/FocusGoals.h"

#include <QPixmap>
#include <algorithm>

using Range = KelvoAnalyticsView::Range;

namespace {

QVariantMap goalRowMap(const KelvoAnalyticsView::GoalRow& row) {
  return {{QStringLiteral("title"), row.title},
          {QStringLiteral("progressText"), row.progressText},
          {QStringLiteral("progress"), row.progress},
          {QStringLiteral("valueText"), row.valueText},
          {QStringLiteral("canDecrease"), row.canDecrease},
          {QStringLiteral("canIncrease"), row.canIncrease}};
}

QVariantMap statCard(const QString& title, const QString& value, const QString& detail, const QString& icon) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("value"), value},
          {QStringLiteral("detail"), detail},
          {QStringLiteral("icon"), icon}};
}

}  // namespace

KelvoAnalyticsViewModel::Dependencies KelvoAnalyticsViewModel::Dependencies::live() {
  Dependencies deps;
  deps.history = &FocusHistoryManager::shared();
  // The history's store reads the standard defaults: the goals go there too.
  deps.defaults = &UserDefaults::standard();
  deps.center = &NotificationCenter::defaultCenter();
  deps.workspaceEvents = &Workspace::shared().notificationCenter();
  deps.clock = &Clock::shared();
  deps.calendar = [] { return Calendar::current(); };
  deps.locale = [] { return QLocale(); };
  deps.apps = AppIdentity::live();
  return deps;
}

KelvoAnalyticsViewModel::KelvoAnalyticsViewModel(QObject* parent)
    : KelvoAnalyticsViewModel(Dependencies::live(), parent) {}

KelvoAnalyticsViewModel::KelvoAnalyticsViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  Q_ASSERT(deps_.history && deps_.defaults && deps_.center && deps_.clock);
  if (!deps_.calendar) deps_.calendar = [] { return Calendar::current(); };
  if (!deps_.locale) deps_.locale = [] { return QLocale(); };
  // A name or icon is read from the desktop once per application, not at every rendering.
  deps_.apps = deps_.apps.remembering();
  dailyGoalHours_ = deps_.history->dailyGoalHours();
  weeklyGoalHours_ = deps_.history->weeklyGoalHours();
  historyObserver_ = deps_.center->addObserver(Notifications::focusHistoryDidChange, [this](const Notification&) {
    syncGoalsFromHistory();
    refresh();
  });
  catalogObserver_ =
      deps_.center->addObserver(Notifications::installedAppsCatalogDidChange, [this](const Notification&) {
        deps_.apps.forget();
        refresh();
      });
  if (deps_.workspaceEvents) {
    // A running application's own name goes before its desktop entry's.
    const auto forgetApplication = [this](const Notification& note) {
      const auto app = WorkspaceNotifications::application(note);
      if (app && app->bundleIdentifier) deps_.apps.forget(*app->bundleIdentifier);
    };
    launchObserver_ =
        deps_.workspaceEvents->addObserver(WorkspaceNotifications::didLaunchApplication, forgetApplication);
    terminateObserver_ =
        deps_.workspaceEvents->addObserver(WorkspaceNotifications::didTerminateApplication, forgetApplication);
  }
  refresh();
}

QStringList KelvoAnalyticsViewModel::rangeLabels() const {
  QStringList labels;
  for (const Range range : KelvoAnalyticsView::allRanges()) labels.append(KelvoAnalyticsView::rawValue(range));
  return labels;
}

QVariantMap KelvoAnalyticsViewModel::texts() {
  return {{QStringLiteral("title"), QStringLiteral("Analytics")},
          {QStringLiteral("rangeAccessibleName"), QStringLiteral("Range")},
          {QStringLiteral("goalsAccessibleName"), QStringLiteral("Goals")},
          {QStringLiteral("chartAccessibleName"), QStringLiteral("Focus time")},
          {QStringLiteral("decrease"), QStringLiteral("\u2212")},
          {QStringLiteral("increase"), QStringLiteral("+")},
          {QStringLiteral("appsTitle"), QStringLiteral("Apps")},
          {QStringLiteral("appsEmptyTitle"), QStringLiteral("No app data yet")},
          {QStringLiteral("appsEmptySubtitle"), QStringLiteral("App usage appears after your first session.")},
          {QStringLiteral("recentTitle"), QStringLiteral("Recent sessions")},
          {QStringLiteral("recentEmpty"), QStringLiteral("No sessions yet.")}};
}

void KelvoAnalyticsViewModel::setRange(int range) {
  if (range < int(Range::today) || range > int(Range::month)) return;
  if (range == int(range_)) return;
  range_ = Range(range);
  emit rangeChanged();
  refresh();
}

KelvoAnalyticsView KelvoAnalyticsViewModel::view() const {
  return KelvoAnalyticsView(*deps_.history, deps_.clock->now(), deps_.calendar(), deps_.locale(), deps_.apps);
}

void KelvoAnalyticsViewModel::syncGoalsFromHistory() {
  const int daily = deps_.history->dailyGoalHours();
  const int weekly = deps_.history->weeklyGoalHours();
  if (daily == dailyGoalHours_ && weekly == weeklyGoalHours_) return;
  dailyGoalHours_ = daily;
  weeklyGoalHours_ = weekly;
  emit goalsChanged();
}

void KelvoAnalyticsViewModel::writeGoal(const QString& key, int hours) {
  deps_.defaults->set(key, QVariant(qint64(hours)));
  // The observers (this screen among them) run before this returns.
  deps_.center->post(Notifications::focusHistoryDidChange);
}

void KelvoAnalyticsViewModel::adjustDailyGoal(int step) {
  const int clamped = FocusGoals::clampedDailyGoalHours(qint64(dailyGoalHours_) + step);
  if (clamped == dailyGoalHours_) return;
  dailyGoalHours_ = clamped;
  emit goalsChanged();
  writeGoal(FocusGoals::dailyGoalHoursKey, clamped);
}

void KelvoAnalyticsViewModel::adjustWeeklyGoal(int step) {
  const int clamped = FocusGoals::clampedWeeklyGoalHours(qint64(weeklyGoalHours_) + step);
  if (clamped == weeklyGoalHours_) return;
  weeklyGoalHours_ = clamped;
  emit goalsChanged();
  writeGoal(FocusGoals::weeklyGoalHoursKey, clamped);
}

void KelvoAnalyticsViewModel::refresh() {
  const KelvoAnalyticsView v = view();
  // What a rendering left as it was tells the screen nothing.
  bool anyChanged = false;
  const auto publish = [this, &anyChanged](auto& field, auto value, void (KelvoAnalyticsViewModel::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    anyChanged = true;
    emit(this->*changed)();
  };

  const auto metrics = v.metricsForRange(range_, dailyGoalHours_, weeklyGoalHours_);
  publish(statCards_,
          QVariantList{
              statCard(QStringLiteral("Focused"), metrics.focusedText, metrics.goalText, QStringLiteral("timer")),
              statCard(QStringLiteral("Sessions"), QString::number(metrics.sessionCount),
                       QStringLiteral("%1 completed").arg(metrics.completedCount), QStringLiteral("checkmark.circle")),
              statCard(QStringLiteral("Day streak"), QString::number(v.currentStreak()),
                       QStringLiteral("Best %1 days").arg(v.bestStreak()), QStringLiteral("flame")),
          },
          &KelvoAnalyticsViewModel::statCardsChanged);

  publish(goalRows_,
          QVariantList{goalRowMap(v.dailyGoalRow(dailyGoalHours_)), goalRowMap(v.weeklyGoalRow(weeklyGoalHours_))},
          &KelvoAnalyticsViewModel::goalRowsChanged);

  const auto buckets = v.focusTimeBuckets(range_);
  const double scale = double(KelvoAnalyticsView::chartScale(buckets));
  QVariantList bucketRows;
  bucketRows.reserve(buckets.size());
  for (const auto& bucket : buckets) {
    bucketRows.append(QVariantMap{{QStringLiteral("id"), bucket.id},
                                  {QStringLiteral("label"), bucket.label},
                                  {QStringLiteral("spokenLabel"), bucket.spokenLabel},
                                  {QStringLiteral("seconds"), bucket.seconds},
                                  {QStringLiteral("isCurrent"), bucket.isCurrent},
                                  {QStringLiteral("heightFraction"), double(bucket.seconds) / scale},
                                  {QStringLiteral("tooltip"), KelvoAnalyticsView::formatHM(bucket.seconds)}});
  }
  publish(buckets_, std::move(bucketRows), &KelvoAnalyticsViewModel::bucketsChanged);

  publish(appsRangeTitle_, KelvoAnalyticsView::rangeTitle(range_), &KelvoAnalyticsViewModel::appsRangeTitleChanged);
  const auto snapshot = v.appBreakdownSnapshot(range_);
  QVariantList appRows;
  QHash<QString, QPixmap> icons;
  for (qsizetype rank = 0; rank < snapshot.items.size(); ++rank) {
    const auto& item = snapshot.items[rank];
    if (!item.icon.isNull()) icons.insert(item.bundleID, item.icon);
    appRows.append(QVariantMap{
        {QStringLiteral("id"), item.id()},
        {QStringLiteral("displayName"), item.displayName},
        {QStringLiteral("hasIcon"), !item.icon.isNull()},
        {QStringLiteral("seconds"), item.seconds},
        {QStringLiteral("share"), item.share},
        {QStringLiteral("shareText"), KelvoAnalyticsView::shareText(item.share)},
        {QStringLiteral("barOpacity"), KelvoAnalyticsView::barOpacity(int(rank))},
        {QStringLiteral("barScale"), KelvoAnalyticsView::barScale(item.share)},
        {QStringLiteral("durationText"), KelvoAnalyticsView::formatHM(item.seconds)}});
  }
  bool iconsChanged = icons.size() != appIcons_.size();
  for (auto it = icons.cbegin(); !iconsChanged && it != icons.cend(); ++it)
    iconsChanged = appIcons_.value(it.key()).cacheKey() != it->cacheKey();
  // The icons before the rows, so a row's image finds its icon when the rows change.
  appIcons_ = std::move(icons);
  if (iconsChanged && appRows == appItems_) {
    anyChanged = true;
    emit appItemsChanged();
  } else {
    publish(appItems_, std::move(appRows), &KelvoAnalyticsViewModel::appItemsChanged);
  }
  const QString footer = snapshot.items.isEmpty()
                             ? QString()
                             : KelvoAnalyticsView::appsFooterText(snapshot.totalSeconds, snapshot.trackedAppsCount);
  publish(appsFooterText_, footer, &KelvoAnalyticsViewModel::appsFooterTextChanged);

  QVariantList sessionRows;
  for (const auto& session : v.recentSessionsForRange(range_)) {
    sessionRows.append(QVariantMap{
        {QStringLiteral("id"), session.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("title"), KelvoAnalyticsView::sessionTitle(session)},
        {QStringLiteral("detailText"), v.detailText(session)},
        {QStringLiteral("durationText"), KelvoAnalyticsView::formatHM(session.durationSeconds)},
        {QStringLiteral("badgeText"), KelvoAnalyticsView::badgeText(session)},
        {QStringLiteral("wasCompleted"), session.wasCompleted}});
  }
  publish(recentSessions_, std::move(sessionRows), &KelvoAnalyticsViewModel::recentSessionsChanged);

  if (anyChanged) emit figuresChanged();
}
