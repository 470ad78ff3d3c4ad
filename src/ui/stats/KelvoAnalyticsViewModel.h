#pragma once
// The statistics screen's model: the chosen range, the two goals and every
// figure, text and list the screen shows. Each rendering (a new range, a goal
// step, a change of the focus history) computes all figures again from the
// history; only application names and icons are kept, per application, until
// the installed applications change or that application starts or ends. The
// screen's lists carry an id per row, so the view changes only the rows that
// changed. The goal steppers are the screen's only writes. Main thread only.
#include "platform/Calendar.h"
#include "platform/NotificationCenter.h"
#include "ui/stats/AppIdentity.h"
#include "ui/stats/KelvoAnalyticsView.h"

#include <QLocale>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Clock;
class FocusHistoryManager;
class UserDefaults;

class KelvoAnalyticsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // 0 Today, 1 This Week, 2 This Month.
  Q_PROPERTY(int range READ range WRITE setRange NOTIFY rangeChanged)
  Q_PROPERTY(QStringList rangeLabels READ rangeLabels CONSTANT)
  // The screen's fixed texts by name (title, rangeAccessibleName, goalsTitle, ...).
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  Q_PROPERTY(int dailyGoalHours READ dailyGoalHours NOTIFY goalsChanged)
  Q_PROPERTY(int weeklyGoalHours READ weeklyGoalHours NOTIFY goalsChanged)
  // {title, value, detail, icon} for Focused, Sessions and Day streak.
  Q_PROPERTY(QVariantList statCards READ statCards NOTIFY statCardsChanged)
  // {title, progressText, progress, valueText, canDecrease, canIncrease}: daily, weekly.
  Q_PROPERTY(QVariantList goalRows READ goalRows NOTIFY goalRowsChanged)
  // {id, label, seconds, isCurrent, heightFraction, tooltip} in time order.
  Q_PROPERTY(QVariantList buckets READ buckets NOTIFY bucketsChanged)
  Q_PROPERTY(QString appsRangeTitle READ appsRangeTitle NOTIFY appsRangeTitleChanged)
  // {id, displayName, hasIcon, shareText, barOpacity, barScale, durationText}; icons through appIcon().
  Q_PROPERTY(QVariantList appItems READ appItems NOTIFY appItemsChanged)
  Q_PROPERTY(QString appsFooterText READ appsFooterText NOTIFY appsFooterTextChanged)
  // {id, title, detailText, durationText, badgeText, wasCompleted}, newest first.
  Q_PROPERTY(QVariantList recentSessions READ recentSessions NOTIFY recentSessionsChanged)

 public:
  struct Dependencies {
    FocusHistoryManager* history = nullptr;
    UserDefaults* defaults = nullptr;  // where the goals are written: the history's own
    NotificationCenter* center = nullptr;
    // Where running applications' launches and ends are posted; none: names are kept until the catalogue changes.
    NotificationCenter* workspaceEvents = nullptr;
    Clock* clock = nullptr;
    std::function<Calendar()> calendar;  // the user's calendar as it is now
    std::function<QLocale()> locale;
    AppIdentity apps;
    static Dependencies live();
  };

  // The program's focus history, defaults, clock, calendar and locale.
  explicit KelvoAnalyticsViewModel(QObject* parent = nullptr);
  KelvoAnalyticsViewModel(Dependencies dependencies, QObject* parent = nullptr);

  int range() const { return int(range_); }
  void setRange(int range);
  QStringList rangeLabels() const;
  static QVariantMap texts();
  int dailyGoalHours() const { return dailyGoalHours_; }
  int weeklyGoalHours() const { return weeklyGoalHours_; }

  const QVariantList& statCards() const { return statCards_; }
  const QVariantList& goalRows() const { return goalRows_; }
  const QVariantList& buckets() const { return buckets_; }
  const QString& appsRangeTitle() const { return appsRangeTitle_; }
  const QVariantList& appItems() const { return appItems_; }
  const QString& appsFooterText() const { return appsFooterText_; }
  const QVariantList& recentSessions() const { return recentSessions_; }

  // A step of one hour up or down; a step past a bound writes nothing.
  Q_INVOKABLE void adjustDailyGoal(int step);
  Q_INVOKABLE void adjustWeeklyGoal(int step);
  // Computes every figure again from the history.
  Q_INVOKABLE void refresh();

  // The icon found for a shown application in the current rendering; null when none.
  QPixmap appIcon(const QString& bundleID) const { return appIcons_.value(bundleID); }

  // The figures of the current rendering's moment and calendar.
  KelvoAnalyticsView view() const;

 signals:
  void rangeChanged();
  void goalsChanged();
  // Each list or text only when a rendering changed it, then figuresChanged once.
  void statCardsChanged();
  void goalRowsChanged();
  void bucketsChanged();
  void appsRangeTitleChanged();
  void appItemsChanged();
  void appsFooterTextChanged();
  void recentSessionsChanged();
  void figuresChanged();

 private:
  void syncGoalsFromHistory();
  void writeGoal(const QString& key, int hours);

  Dependencies deps_;
  KelvoAnalyticsView::Range range_ = KelvoAnalyticsView::Range::today;
  int dailyGoalHours_ = 0;
  int weeklyGoalHours_ = 0;
  ObserverToken historyObserver_;
  ObserverToken catalogObserver_;
  ObserverToken launchObserver_;
  ObserverToken terminateObserver_;

  QVariantList statCards_;
  QVariantList goalRows_;
  QVariantList buckets_;
  QString appsRangeTitle_;
  QVariantList appItems_;
  QHash<QString, QPixmap> appIcons_;
  QString appsFooterText_;
  QVariantList recentSessions_;
};
