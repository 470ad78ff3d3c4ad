#pragma once
// The app chooser: pick installed applications to block and decide which
// system applications a preset turns off. KelvoAddAppsModel holds every rule of
// the dialog; KelvoAddAppsModal.qml draws it. The home screen makes one model per
// opening, hands it the draft's choices and hears `applied` and
// `dismissRequested`; the view hands focus back to its owner once it is gone.
#include "enforcement/InstalledApp.h"
#include "ui/presets/InstalledAppIcons.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clock;
class InstalledAppsCatalog;

namespace KelvoAppPickerFilter {
constexpr qsizetype kRowCap = 120;
// Name first, then bundle identifier, folded for case and diacritics; input
// order kept, at most kRowCap apps.
QList<InstalledApp> matches(const QList<InstalledApp>& apps, const QString& query, const QSet<QString>& excluding);
std::optional<QString> systemAppsHint(const QString& query, const QList<InstalledApp>& systemApps);
}  // namespace KelvoAppPickerFilter

namespace SystemAppAccessSummary {
QString text(qint64 blockedCount);
}

class KelvoAddAppsModel : public QObject, public InstalledAppIcons {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString selectionTitle READ selectionTitle WRITE setSelectionTitle NOTIFY selectionTitleChanged)
  Q_PROPERTY(QStringList existingBundleIDs READ existingBundleIDs WRITE setExistingBundleIDs NOTIFY listChanged)
  Q_PROPERTY(QStringList excludedSystemAppBundleIDs READ excludedSystemAppBundleIDs WRITE
                 setExcludedSystemAppBundleIDs NOTIFY listChanged)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive WRITE setKeyboardNavigationIsActive
                 NOTIFY keyboardNavigationIsActiveChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY listChanged)
  // "apps" or "systemApps".
  Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY listChanged)
  // "appsTab", "systemAppsTab", "search", "row:<bundle id>", "cancel", "apply"; empty when nothing is focused.
  Q_PROPERTY(QString focusedTarget READ focusedTarget WRITE setFocusedTarget NOTIFY focusedTargetChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY listChanged)
  // Each: {bundleID, name, isSafariExtensionContainer, isOn} (isOn: selected, or allowed on System Apps).
  Q_PROPERTY(QVariantList visibleApps READ visibleAppsList NOTIFY listChanged)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
  Q_PROPERTY(QString systemAppsHint READ systemAppsHintText NOTIFY listChanged)
  Q_PROPERTY(QString selectionSummary READ selectionSummary NOTIFY listChanged)
  Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY listChanged)
  Q_PROPERTY(bool canApply READ canApply NOTIFY listChanged)

 public:
  enum class Tab { apps, systemApps };

  explicit KelvoAddAppsModel(QObject* parent = nullptr);
  KelvoAddAppsModel(InstalledAppsCatalog& catalog, Clock& clock, QObject* parent = nullptr);

  static QString title(Tab tab);
  static std::optional<Tab> tab(const QString& raw);

  QString selectionTitle() const { return selectionTitle_; }
  void setSelectionTitle(const QString& title);
  QStringList existingBundleIDs() const;
  void setExistingBundleIDs(const QStringList& ids);
  QStringList excludedSystemAppBundleIDs() const;
  void setExcludedSystemAppBundleIDs(const QStringList& ids);
  bool keyboardNavigationIsActive() const { return keyboardNavigationIsActive_; }
  void setKeyboardNavigationIsActive(bool active);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  QString selectedTab() const { return tab_ == Tab::apps ? QStringLiteral("apps") : QStringLiteral("systemApps"); }
  Tab currentTab() const { return tab_; }
  QString focusedTarget() const { return focused_; }
  void setFocusedTarget(const QString& target);
  bool isLoading() const;

  QList<InstalledApp> filteredOrdinaryApps() const;
  QList<InstalledApp> visibleApps() const;
  QList<InstalledApp> selectedApps() const;
  QSet<QString> selectedBundleIDs() const { return selected_; }
  QSet<QString> draftExcludedSystemAppBundleIDs() const { return draftExcluded_; }
  QStringList keyboardFocusOrder() const;
  // The icon the catalogue captured for an app; null when it has none.
  QIcon iconFor(const QString& bundleID) const;
  QIcon installedAppIcon(const QString& bundleID) const override { return iconFor(bundleID); }
  QMetaObject::Connection onInstalledAppIconsChanged(QObject* receiver, std::function<void()> changed) override {
    return connect(this, &KelvoAddAppsModel::listChanged, receiver, std::move(changed));
  }
  QVariantList visibleAppsList() const;
  QString emptyMessage() const;
  QString systemAppsHintText() const;
  QString selectionSummary() const;
  QString searchPlaceholder() const;
  bool canApply() const;

  // The tab strip: a new tab clears the query.
  Q_INVOKABLE void selectTab(const QString& tab);
  // The hint link: shows System Apps and keeps the query.
  Q_INVOKABLE void followSystemAppsHint();
  Q_INVOKABLE void toggleOrdinaryApp(const QString& bundleID);
  Q_INVOKABLE void toggleSystemApp(const QString& bundleID);
  Q_INVOKABLE void setSystemAppAllowed(const QString& bundleID, bool allowed);
  Q_INVOKABLE void apply();
  // A SessionKeyboardNavigationCommand value; answers whether the key is used.
  Q_INVOKABLE bool handleKeyboardCommand(int command);
  // Return or Space on a focused tab or footer button presses it, as on any button.
  Q_INVOKABLE bool activateFocusedControl();
  bool moveRowFocus(int delta);
  bool moveKeyboardFocus(bool forward);
  // The dialog came on screen: a fresh scan, and the search field takes the keyboard on the next turn.
  Q_INVOKABLE void appear();

 signals:
  void selectionTitleChanged();
  void listChanged();
  void keyboardNavigationIsActiveChanged();
  void focusedTargetChanged();
  // Apps: each {bundleID, appName}, catalogue order. Excluded: the whole new set.
  void applied(const QVariantList& apps, const QStringList& excludedSystemAppBundleIDs);
  void dismissRequested();
  // The view brings the focused row to the middle of the list.
  void scrollToRowRequested(const QString& bundleID);

 private:
  void setTab(Tab tab);
  void changed();
  void afterListChange();
  QString rowKey(const QString& bundleID) const { return QStringLiteral("row:") + bundleID; }
  std::optional<QString> focusedRow() const;

  InstalledAppsCatalog& catalog_;
  Clock& clock_;
  QString selectionTitle_;
  QSet<QString> existing_;
  QSet<QString> excluded_;
  QSet<QString> draftExcluded_;
  QSet<QString> selected_;
  bool keyboardNavigationIsActive_ = false;
  QString query_;
  Tab tab_ = Tab::apps;
  bool keepsQueryOnTabChange_ = false;
  QString focused_;
  bool couldApply_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
