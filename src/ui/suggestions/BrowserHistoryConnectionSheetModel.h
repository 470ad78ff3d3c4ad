#pragma once
// The sheet in which the user connects browser profiles to the website
// suggestions and disconnects them: finds the profiles of a browser's standard
// folder or of a chosen folder, hands the chosen one to the suggestion store,
// lists the connected ones, and says in one status line how its own actions
// ended. It reads no history itself. Main thread only; everything but the
// store's state lives as long as one presentation.
#include "suggestions/BrowserHistoryProfileDiscovery.h"
#include "ui/main/SessionKeyboardNavigation.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class BrowserHistorySuggestionStore;
class Clock;
class FolderChooser;

class BrowserHistoryConnectionSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the screen that presents the sheet")
  Q_PROPERTY(qreal sheetWidth READ sheetWidth CONSTANT)
  Q_PROPERTY(qreal sheetHeight READ sheetHeight NOTIFY changed)
  Q_PROPERTY(bool hasConnectedProfiles READ hasConnectedProfiles NOTIFY changed)
  // Rows of {id, label, status, hasStatus, isUsingCache}, in the store's order.
  Q_PROPERTY(QVariantList connectedProfiles READ connectedProfileRows NOTIFY changed)
  Q_PROPERTY(QStringList browserNames READ browserNames CONSTANT)
  Q_PROPERTY(int selectedBrowserIndex READ selectedBrowserIndex WRITE setSelectedBrowserIndex NOTIFY changed)
  Q_PROPERTY(bool hasDiscoveredProfiles READ hasDiscoveredProfiles NOTIFY changed)
  Q_PROPERTY(QStringList profileNames READ profileNames NOTIFY changed)
  Q_PROPERTY(int selectedProfileIndex READ selectedProfileIndex WRITE setSelectedProfileIndex NOTIFY changed)
  Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY changed)
  Q_PROPERTY(bool isSelectingFolder READ isSelectingFolder NOTIFY changed)
  Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
  Q_PROPERTY(bool canFindProfiles READ canFindProfiles NOTIFY changed)
  Q_PROPERTY(bool canChooseFolder READ canChooseFolder NOTIFY changed)
  Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed)
  Q_PROPERTY(QString selectedProfileStatus READ selectedProfileStatus NOTIFY changed)
  Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY changed)
  Q_PROPERTY(bool hasStatusMessage READ hasStatusMessage NOTIFY changed)
  Q_PROPERTY(QString statusAccessibleName READ statusAccessibleName NOTIFY changed)
  // The control with keyboard focus: "done", "disconnect:<profile id>",
  // "browser", "findProfiles", "chooseFolder", "profile", "connect"; empty for none.
  Q_PROPERTY(QString focusedControl READ focusedControl WRITE setFocusedControl NOTIFY focusedControlChanged)

 public:
  using Discover = std::function<void(BrowserHistoryBrowser, const QString& folder,
                                      const std::optional<QString>& securityScopedAccessPath,
                                      BrowserHistoryCancelFlag, std::function<void(BrowserHistoryDiscoveryResult)>)>;

  static constexpr qreal kWidth = 520;
  static constexpr qreal kHeight = 330;
  static constexpr qreal kHeightWithConnectedProfiles = 430;

  // `discover` must answer on the main thread; `live()` hands in the pool scan.
  BrowserHistoryConnectionSheetModel(BrowserHistorySuggestionStore& store, FolderChooser& chooser, Clock& clock,
                                     Discover discover, QString homeDirectory, QString configHome,
                                     QObject* parent = nullptr);
  ~BrowserHistoryConnectionSheetModel() override;
  static BrowserHistoryConnectionSheetModel* live(QObject* parent = nullptr);
  static Discover liveDiscovery();

  qreal sheetWidth() const { return kWidth; }
  qreal sheetHeight() const;
  bool hasConnectedProfiles() const;
  QVariantList connectedProfileRows() const;
  // The browsers offered: only those with a Linux data folder, the ones whose
  // folder exists here first, each group in the table's order.
  static QList<BrowserHistoryBrowser> offeredBrowsers(const QString& homeDirectory, const QString& configHome);
  const QList<BrowserHistoryBrowser>& offered() const { return offeredBrowsers_; }
  QStringList browserNames() const;
  int selectedBrowserIndex() const;
  void setSelectedBrowserIndex(int index);
  BrowserHistoryBrowser selectedBrowser() const { return selectedBrowser_; }
  void setSelectedBrowser(BrowserHistoryBrowser browser);
  bool hasDiscoveredProfiles() const { return !discoveredProfiles_.isEmpty(); }
  const QList<BrowserHistoryProfile>& discoveredProfiles() const { return discoveredProfiles_; }
  QStringList profileNames() const;
  int selectedProfileIndex() const;
  void setSelectedProfileIndex(int index);
  std::optional<QString> selectedProfileID() const { return selectedProfileID_; }
  std::optional<BrowserHistoryProfile> selectedProfile() const;
  bool isConnecting() const;
  bool isDiscovering() const { return isDiscovering_; }
  bool isSelectingFolder() const { return isSelectingFolder_; }
  bool showsProgress() const { return isDiscovering_ || isSelectingFolder_; }
  bool canFindProfiles() const { return !isDiscovering_; }
  bool canChooseFolder() const { return !isDiscovering_ && !isSelectingFolder_; }
  bool canConnect() const { return selectedProfile() && !isConnecting(); }
  QString selectedProfileStatus() const;
  std::optional<QString> statusMessage() const { return statusMessage_; }
  QString statusMessageText() const { return statusMessage_.value_or(QString()); }
  bool hasStatusMessage() const { return statusMessage_.has_value(); }
  QString statusAccessibleName() const;
  quint64 discoveryGeneration() const { return discoveryGeneration_; }
  std::optional<QString> defaultDataDirectory() const;

  QString focusedControl() const { return focusedControl_; }
  void setFocusedControl(const QString& control);
  Q_INVOKABLE QStringList focusOrder() const;

  Q_INVOKABLE void findStandardProfiles();
  Q_INVOKABLE void chooseProfileFolder();
  void discoverProfiles(const QString& folder, const std::optional<QString>& securityScopedAccessPath);
  Q_INVOKABLE void connectSelectedProfile();
  Q_INVOKABLE void disconnectProfile(const QString& profileID);
  bool handleKeyboardCommand(SessionKeyboardNavigation::Command command);
  // A key press as the view received it; true when the sheet used it.
  Q_INVOKABLE bool handleKey(int key, int modifiers);
  Q_INVOKABLE bool moveConnectionFocus(bool forward);
  // The presentation's life: focus goes to "Browser" a turn after it appears;
  // closing stops what the sheet started.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void disappeared();
  Q_INVOKABLE void done();

  static QString disconnectControl(const QString& profileID) { return QStringLiteral("disconnect:") + profileID; }

 signals:
  void changed();
  // The status line was set to the text it already showed (a second profile
  // connected): it is news all the same.
  void statusRepeated();
  void focusedControlChanged();
  void dismissRequested();

 private:
  void invalidateDiscovery();
  void cancelConnect();

  BrowserHistorySuggestionStore& store_;
  FolderChooser& chooser_;
  Clock& clock_;
  Discover discover_;
  QString homeDirectory_;
  QString configHome_;
  QList<BrowserHistoryBrowser> offeredBrowsers_;

  BrowserHistoryBrowser selectedBrowser_ = BrowserHistoryBrowser::chrome;
  QList<BrowserHistoryProfile> discoveredProfiles_;
  std::optional<QString> selectedProfileID_;
  std::optional<QString> statusMessage_;
  bool isDiscovering_ = false;
  BrowserHistoryCancelFlag discoveryTask_;
  quint64 discoveryGeneration_ = 0;
  std::function<void()> connectTask_;
  quint64 connectGeneration_ = 0;
  bool isSelectingFolder_ = false;
  std::function<void()> closeChooser_;
  QString focusedControl_;
};
