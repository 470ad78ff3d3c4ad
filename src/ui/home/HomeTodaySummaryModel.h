#pragma once
// The "Today" card of the home screen: focused time against the daily goal,
// completed sessions and the streaks, read from the focus history afresh on
// every change it announces and whenever the session state given changes.
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class HomeTodaySummaryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Each metric: {title, icon, value, detail}, in order Focused, Sessions, Streak.
  Q_PROPERTY(QVariantList metrics READ metrics NOTIFY changed)
  Q_PROPERTY(int sessionState READ sessionState WRITE setSessionState NOTIFY changed)
  Q_PROPERTY(int historyGeneration READ historyGeneration NOTIFY changed)

 public:
  // What the card shows of the history, read now.
  struct Figures {
    qint64 focusedSecondsToday = 0;
    int completedSessionsToday = 0;
    int currentStreak = 0;
    int bestStreak = 0;
    int dailyGoalHours = 4;
    double dailyGoalProgress = 0;  // a fraction, at most 1
  };
  struct Metric {
    QString title, icon, value, detail;
    friend bool operator==(const Metric&, const Metric&) = default;
  };

  // The live focus history on the default notification center.
  explicit HomeTodaySummaryModel(QObject* parent = nullptr);
  HomeTodaySummaryModel(std::function<Figures()> read, NotificationCenter& center, QObject* parent = nullptr);

  static QString formatHM(qint64 seconds);
  static QList<Metric> metricsFor(const Figures& figures);

  QVariantList metrics() const;
  int sessionState() const { return sessionState_; }
  void setSessionState(int state);
  int historyGeneration() const { return historyGeneration_; }

 signals:
  void changed();

 private:
  std::function<Figures()> read_;
  ObserverToken historyObserver_;
  int sessionState_ = 0;
  int historyGeneration_ = 0;
};
