#pragma once
// A year of made-up focus history recorded through the history's own calls:
// most days have one to four sessions spread over the day's hours, with time
// in a dozen applications; a few days are skipped so streaks break. The same
// seed always gives the same history.
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "session/FocusHistoryManager.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace FocusHistoryYear {

inline QStringList applicationIDs() {
  return {QStringLiteral("org.mozilla.firefox"),    QStringLiteral("org.gnome.TextEditor"),
          QStringLiteral("code"),                   QStringLiteral("org.gnome.Terminal"),
          QStringLiteral("libreoffice-writer"),     QStringLiteral("org.gnome.Nautilus"),
          QStringLiteral("thunderbird"),            QStringLiteral("org.inkscape.Inkscape"),
          QStringLiteral("com.example.focus-timer"), QStringLiteral("org.gnome.Calculator"),
          QStringLiteral("gimp"),                   QStringLiteral("org.kde.okular"),
          QStringLiteral("blender"),                QStringLiteral("org.gnome.Calendar")};
}

// Records `days` days ending with the day of `lastDay` (its hours up to `now` only).
inline void record(FocusHistoryManager& history, const QDateTime& now, int days = 365, quint32 seed = 39) {
  QRandomGenerator random(seed);
  const Calendar& calendar = history.calendar();
  const QStringList apps = applicationIDs();
  const QStringList presets = {QStringLiteral("Deep Work"), QStringLiteral("Writing"), QStringLiteral("Study")};
  const QDate last = calendar.date(now);
  for (int d = days - 1; d >= 0; --d) {
    const QDate day = last.addDays(-d);
    if (random.bounded(9) == 0) continue;  // a day off
    // The day's sessions in the order they ran, so the log stays newest first.
    QList<qint64> offsets;
    for (int s = 1 + int(random.bounded(4)); s > 0; --s)
      offsets.append(qint64(7 + random.bounded(14)) * 3600 + qint64(random.bounded(60)) * 60);
    std::sort(offsets.begin(), offsets.end());
    for (int s = 0; s < offsets.size(); ++s) {
      const QDateTime start = calendar.startOfDay(day).addSecs(offsets[s]);
      qint64 length = qint64(15 + random.bounded(100)) * 60;
      if (start.addSecs(length) > now) continue;
      // Focused time lands in the hours it ran.
      for (qint64 done = 0; done < length;) {
        const QDateTime at = start.addSecs(done);
        const qint64 toHour = 3600 - (at.toTimeZone(calendar.timeZone()).time().minute() * 60);
        const qint64 chunk = std::min(length - done, toHour);
        history.addFocusedTime(chunk, at);
        done += chunk;
      }
      qint64 left = length;
      const int used = 2 + int(random.bounded(6));
      for (int a = 0; a < used && left > 0; ++a) {
        const qint64 share = a == used - 1 ? left : std::max<qint64>(1, qint64(random.bounded(int(left))));
        history.addAppFocusTime(apps[int(random.bounded(apps.size()))], share, start);
        left -= share;
      }
      FocusHistoryManager::CompletedSession session;
      session.id = QUuid::createUuidV5(QUuid(), QStringLiteral("%1-%2").arg(day.toString(Qt::ISODate)).arg(s));
      if (random.bounded(4) != 0) session.presetName = presets[int(random.bounded(presets.size()))];
      session.startedAt = start;
      session.endedAt = start.addSecs(length);
      session.durationSeconds = length;
      const int blocked = int(random.bounded(4));
      for (int b = 0; b < blocked; ++b) session.blockedApps.append(QStringList{"Mail", "Slack", "Discord", "Steam"}[b]);
      session.wasCompleted = random.bounded(3) != 0;
      session.endReason = session.wasCompleted ? FocusHistoryManager::SessionEndReason::completed
                                               : FocusHistoryManager::SessionEndReason::userStopped;
      history.logCompletedSession(session);
    }
  }
}

// Puts what record() stores into `into`, for a history made on it afterwards.
// Recording a year writes the whole history at every call (seconds under the
// sanitizers), so it is recorded once per process and copied after that.
inline void copyStored(UserDefaults& into, const Calendar& calendar, const QDateTime& now) {
  static QHash<QString, QHash<QString, QVariant>> recorded;
  const QString key = QStringLiteral("%1 %2 %3")
                          .arg(now.toString(Qt::ISODateWithMs), QString::fromUtf8(calendar.timeZone().id()))
                          .arg(int(calendar.firstWeekday()));
  auto found = recorded.find(key);
  if (found == recorded.end()) {
    InMemoryUserDefaults scratch;
    NotificationCenter center;
    ManualClock clock(now);
    {
      FocusHistoryManager history(scratch, center, clock, calendar);
      record(history, now);
    }
    QHash<QString, QVariant> values;
    for (const QString& name : scratch.keys()) values.insert(name, scratch.object(name));
    found = recorded.insert(key, values);
  }
  for (auto it = found->cbegin(); it != found->cend(); ++it) into.set(it.key(), it.value());
}

}  // namespace FocusHistoryYear
