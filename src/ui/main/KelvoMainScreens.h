#pragma once
// Where the screens of other folders plug into the main window: each slot
// holds the QML page to load (a qrc: URL), set once at launch by the program.
// An empty slot shows an empty card. A page gets, when it declares them,
// `navigationModel`, `rootViewModel`, `sessionManager` and (settings)
// `isModal` and `closeAction`.
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class KelvoMainScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QUrl home READ home WRITE setHome NOTIFY screensChanged)
  Q_PROPERTY(QUrl schedule READ schedule WRITE setSchedule NOTIFY screensChanged)
  Q_PROPERTY(QUrl analytics READ analytics WRITE setAnalytics NOTIFY screensChanged)
  Q_PROPERTY(QUrl settings READ settings WRITE setSettings NOTIFY screensChanged)
  Q_PROPERTY(QUrl tourEventBridge READ tourEventBridge WRITE setTourEventBridge NOTIFY screensChanged)
  Q_PROPERTY(QUrl tourOverlay READ tourOverlay WRITE setTourOverlay NOTIFY screensChanged)
  // Not a screen: what the schedules refused, handed a `say` function.
  Q_PROPERTY(QUrl scheduleRefusals READ scheduleRefusals WRITE setScheduleRefusals NOTIFY screensChanged)

 public:
  static KelvoMainScreens& shared();
  static KelvoMainScreens* create(QQmlEngine*, QJSEngine*);

#define KELVO_SCREEN_SLOT(name, setter)      \
  QUrl name() const { return name##_; }      \
  void setter(const QUrl& url) {             \
    if (name##_ == url) return;              \
    name##_ = url;                           \
    emit screensChanged();                   \
  }
  KELVO_SCREEN_SLOT(home, setHome)
  KELVO_SCREEN_SLOT(schedule, setSchedule)
  KELVO_SCREEN_SLOT(analytics, setAnalytics)
  KELVO_SCREEN_SLOT(settings, setSettings)
  KELVO_SCREEN_SLOT(tourEventBridge, setTourEventBridge)
  KELVO_SCREEN_SLOT(tourOverlay, setTourOverlay)
  KELVO_SCREEN_SLOT(scheduleRefusals, setScheduleRefusals)
#undef KELVO_SCREEN_SLOT

 signals:
  void screensChanged();

 private:
  // Private and explicit: QML must take the one instance from create(), and
  // would construct a second one if it could.
  KelvoMainScreens() = default;
  QUrl home_, schedule_, analytics_, settings_, tourEventBridge_, tourOverlay_, scheduleRefusals_;
};
