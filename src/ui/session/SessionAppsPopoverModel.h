#pragma once
// The running session's apps pop-over for QML: the blocked apps under "Add
// app…", and the picker that adds one more. It holds the pop-over's state (list
// or picker, the query, which control has keyboard focus) and answers the keys;
// the session itself changes only through the engine's add.
#include "enforcement/InstalledApp.h"
#include "session/FocusSessionManager.h"
#include "ui/presets/InstalledAppIcons.h"
#include "ui/session/SessionAppsPopoverRules.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class Clock;
class InstalledAppsCatalog;

class SessionAppsPopoverModel : public QObject, public InstalledAppIcons {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the running-session view")
  Q_PROPERTY(bool isOpen READ isOpen WRITE setOpen NOTIFY isOpenChanged)
  Q_PROPERTY(QString appsTitle READ appsTitle NOTIFY appsTitleChanged)
  Q_PROPERTY(bool isPicking READ isPicking NOTIFY stateChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY stateChanged)
  // "addApp", "back", "search", "candidate", or "" when nothing has focus.
  Q_PROPERTY(QString focusKind READ focusKind NOTIFY focusChanged)
  // The candidate's bundle identifier while focusKind is "candidate".
  Q_PROPERTY(QString focusedBundleID READ focusedBundleID NOTIFY focusChanged)
  // Rows of {bundleID, name, iconSource}.
  Q_PROPERTY(QVariantList apps READ apps NOTIFY appsChanged)
  Q_PROPERTY(QVariantList candidates READ candidates NOTIFY candidatesChanged)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyMessageChanged)
  Q_PROPERTY(QString listEmptyText READ listEmptyText NOTIFY appsTitleChanged)
  Q_PROPERTY(QString backButtonLabel READ backButtonLabel NOTIFY appsTitleChanged)
  Q_PROPERTY(QString addAppTitle READ addAppTitle CONSTANT)
  Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive WRITE setKeyboardNavigationIsActive NOTIFY
                 keyboardNavigationIsActiveChanged)

 public:
  using Target = SessionAppsPopoverRules::Target;
  using AppPair = FocusSessionManager::AppPair;

  // What the pop-over reads and calls; each read at the moment it is needed.
  struct Services {
    std::function<QList<AppPair>()> blockedApps;
    std::function<bool(const QString& bundleID)> isAddable;
    // Its result is not shown: a refused add changes nothing on screen.
    std::function<void(const InstalledApp& app)> add;
  };

  // `clock` runs the focus moves that wait a turn.
  explicit SessionAppsPopoverModel(Clock& clock, QObject* parent = nullptr);
  ~SessionAppsPopoverModel() override;

  void setServices(Services services);
  // Reads the session's blocked apps from the engine and adds through it.
  void follow(FocusSessionManager& manager);
  // The installed applications on offer; none until one is set.
  void setCatalog(InstalledAppsCatalog* catalog);
  void setAppsTitle(const QString& title);

  bool isOpen() const { return isOpen_; }
  // Opening starts in the list with an empty query and no focus, asks the
  // catalogue to load and, with the keyboard on, focuses "Add app…" a turn later.
  void setOpen(bool open);
  QString appsTitle() const { return appsTitle_; }
  bool isPicking() const { return state_.isPicking; }
  QString query() const { return state_.query; }
  void setQuery(const QString& query);
  QString focusKind() const;
  QString focusedBundleID() const;
  QVariantList apps() const;
  QVariantList candidates() const;
  // The catalogue's own image of a candidate; null when it has none.
  QIcon catalogIcon(const QString& bundleID) const;
  QIcon installedAppIcon(const QString& bundleID) const override { return catalogIcon(bundleID); }
  QMetaObject::Connection onInstalledAppIconsChanged(QObject* receiver, std::function<void()> changed) override {
    return connect(this, &SessionAppsPopoverModel::candidatesChanged, receiver, std::move(changed));
  }
  QString emptyMessage() const;
  QString listEmptyText() const { return SessionAppsPopoverRules::listEmptyText(appsTitle_); }
  QString backButtonLabel() const { return SessionAppsPopoverRules::backButtonLabel(appsTitle_); }
  static QString addAppTitle() { return QStringLiteral("Add app…"); }
  static QString searchPlaceholder() { return QStringLiteral("Search apps"); }
  bool keyboardNavigationIsActive() const { return keyboardNavigationIsActive_; }
  void setKeyboardNavigationIsActive(bool active);

  Q_INVOKABLE void startPicking();
  Q_INVOKABLE void stopPicking();
  // Return in the search field.
  Q_INVOKABLE bool addFirstMatch();
  // A click on a candidate row.
  Q_INVOKABLE void choose(const QString& bundleID);
  // A key pressed inside the pop-over; true when it was used and goes no further.
  // In the search field Return is the field's own (addFirstMatch).
  Q_INVOKABLE bool handleKey(int key, int modifiers, bool inTextField);
  bool handleCommand(SessionKeyboardNavigation::Command command);
  // A control took focus by the pointer: "addApp", "back", "search" or "candidate".
  Q_INVOKABLE void focusTaken(const QString& kind, const QString& bundleID = {});

 signals:
  void isOpenChanged();
  void appsTitleChanged();
  void stateChanged();
  void focusChanged();
  void appsChanged();
  void candidatesChanged();
  void emptyMessageChanged();
  void keyboardNavigationIsActiveChanged();
  // An app joined the session's blocked ones, for the pop-over to say.
  void appAdded(const QString& name);

 private:
  void refreshApps();
  void refreshCandidates();
  void setFocus(const std::optional<Target>& focus);
  // Applies the state's deferred focus on the next turn of the event loop.
  void applyStateChange();
  SessionAppsPopoverRules::Callbacks callbacks();

  Clock& clock_;
  Services services_;
  QPointer<InstalledAppsCatalog> catalog_;
  QList<QMetaObject::Connection> catalogConnections_;
  QList<QMetaObject::Connection> engineConnections_;
  QString appsTitle_ = QStringLiteral("Blocked apps");
  SessionAppsPopoverRules::State state_;
  QList<AppPair> apps_;
  QList<InstalledApp> candidates_;
  bool isOpen_ = false;
  bool keyboardNavigationIsActive_ = false;
  // A deferred focus move is dropped when the pop-over changed state again first.
  quint64 generation_ = 0;
};
