#pragma once
// Screens mark the controls the tour may point at with the attached
// `TourTarget.id` (and optionally `TourTarget.action`, what the tour's Next
// runs for that target). The registry answers where each one lies.
#include <QJSValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include "TourSteps.h"

class TourTargetRegistry : public QObject {
  Q_OBJECT
 public:
  static TourTargetRegistry& shared();

  void add(TourTargetID id, QQuickItem* item);
  void remove(TourTargetID id, QQuickItem* item);
  // Each target's rectangle in `space`, for the latest registered item that
  // is shown in the same window; a later mark of the same target wins.
  QMap<TourTargetID, QRectF> frames(const QQuickItem* space) const;

 signals:
  void changed();

 private:
  QMap<TourTargetID, QList<QPointer<QQuickItem>>> items_;
};

class TourTargetAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
  Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY actionChanged)
  QML_ANONYMOUS
 public:
  explicit TourTargetAttached(QObject* parent);
  ~TourTargetAttached() override;
  QString id() const { return id_; }
  void setId(const QString& id);
  QJSValue action() const { return action_; }
  void setAction(const QJSValue& action);

 signals:
  void idChanged();
  void actionChanged();

 private:
  void attach();
  void detach();
  QString id_;
  QJSValue action_;
  std::optional<TourTargetID> registered_;
  QUuid token_ = QUuid::createUuid();
};

class TourTarget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("TourTarget is an attached property")
  QML_ATTACHED(TourTargetAttached)
 public:
  static TourTargetAttached* qmlAttachedProperties(QObject* object) { return new TourTargetAttached(object); }
};

// Turns the main window's state into tour events: the selected tab and a
// focus session starting. Reacts to changes only, not to the first values.
class TourEventBridge : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // KelvoAppNavigationModel::Tab: focus, schedule, analytics, settings.
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
  Q_PROPERTY(bool sessionIdle READ sessionIdle WRITE setSessionIdle NOTIFY sessionIdleChanged)
 public:
  explicit TourEventBridge(QObject* parent = nullptr);
  int tab() const { return tab_.value_or(0); }
  void setTab(int tab);
  bool sessionIdle() const { return idle_.value_or(true); }
  void setSessionIdle(bool idle);
  // Tests hand their own controller; else the shared one.
  void setController(class FirstRunTourController* controller) { controller_ = controller; }

 signals:
  void tabChanged();
  void sessionIdleChanged();
  void openAccountSettingsRequested();

 private:
  FirstRunTourController* controller() const;
  std::optional<int> tab_;
  std::optional<bool> idle_;
  QPointer<FirstRunTourController> controller_;
};
