#include "ui/suggestions/BrowserHistoryConnectionSheetModel.h"

#include "platform/Clock.h"
#include "platform/FolderChooser.h"
#include "platform/LinuxBrowserDataFolders.h"
#include "suggestions/BrowserHistorySuggestionStore.h"

#include <QDir>
#include <algorithm>
#include <QVariantMap>

namespace {

const QString kDone = QStringLiteral("done");
const QString kBrowser = QStringLiteral("browser");
const QString kFindProfiles = QStringLiteral("findProfiles");
const QString kChooseFolder = QStringLiteral("chooseFolder");
const QString kProfile = QStringLiteral("profile");
const QString kConnect = QStringLiteral("connect");
const QString kDot = QStringLiteral(" \u00B7 ");

QString connectResultText(const BrowserHistoryConnectResult& result) {
  using K = BrowserHistoryConnectResult::Kind;
  switch (result.kind) {
    case K::connected:
      return QStringLiteral("Profile connected. Only its domain suggestions are available to this picker.");
    case K::alreadyConnected: return QStringLiteral("This profile is already connected.");
    case K::alreadyConnecting: return QStringLiteral("A connection for this profile is already in progress.");
    case K::failed:
      return BrowserHistoryReadErrors::errorDescription(result.error.value_or(BrowserHistoryReadError::cancelled));
  }
  return {};
}

}  // namespace

BrowserHistoryConnectionSheetModel::BrowserHistoryConnectionSheetModel(BrowserHistorySuggestionStore& store,
                                                                       FolderChooser& chooser, Clock& clock,
                                                                       Discover discover, QString homeDirectory,
                                                                       QString configHome, QObject* parent)
    : QObject(parent),
      store_(store),
      chooser_(chooser),
      clock_(clock),
      discover_(std::move(discover)),
      homeDirectory_(std::move(homeDirectory)),
      configHome_(std::move(configHome)),
      offeredBrowsers_(offeredBrowsers(homeDirectory_, configHome_)) {
  selectedBrowser_ = offeredBrowsers_.value(0, BrowserHistoryBrowser::chrome);
  // The sheet follows the store's published state on its own.
  for (auto signal : {&BrowserHistorySuggestionStore::connectedProfilesChanged,
                      &BrowserHistorySuggestionStore::sourceStatusesChanged,
                      &BrowserHistorySuggestionStore::connectingProfileIDsChanged})
    QObject::connect(&store_, signal, this, &BrowserHistoryConnectionSheetModel::changed);
}

BrowserHistoryConnectionSheetModel::~BrowserHistoryConnectionSheetModel() {
  blockSignals(true);
  disappeared();
}

BrowserHistoryConnectionSheetModel::Discover BrowserHistoryConnectionSheetModel::liveDiscovery() {
  return [](BrowserHistoryBrowser browser, const QString& folder, const std::optional<QString>& access,
            BrowserHistoryCancelFlag cancel, std::function<void(BrowserHistoryDiscoveryResult)> done) {
    // The scan answers on a pool thread; the answer is carried to the main
    // thread through an object that lives until the answer is delivered: the
    // delivery holds it too, so its deferred delete cannot be flushed ahead of
    // the answer and drop it.
    std::shared_ptr<QObject> mailbox(new QObject, [](QObject* o) { o->deleteLater(); });
    BrowserHistoryProfileDiscovery::discover(
        browser, folder, access, std::move(cancel),
        [mailbox, done = std::move(done)](BrowserHistoryDiscoveryResult result) {
          QMetaObject::invokeMethod(
              mailbox.get(), [mailbox, done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
        });
  };
}

BrowserHistoryConnectionSheetModel* BrowserHistoryConnectionSheetModel::live(QObject* parent) {
  const QString home = QDir::homePath();
  return new BrowserHistoryConnectionSheetModel(BrowserHistorySuggestionStore::shared(), FolderChooser::shared(),
                                                Clock::shared(), liveDiscovery(), home,
                                                LinuxBrowserDataFolders::configHome(home), parent);
}

// ---- derived values ----

qreal BrowserHistoryConnectionSheetModel::sheetHeight() const {
  return hasConnectedProfiles() ? kHeightWithConnectedProfiles : kHeight;
}

bool BrowserHistoryConnectionSheetModel::hasConnectedProfiles() const { return !store_.connectedProfiles().isEmpty(); }

QVariantList BrowserHistoryConnectionSheetModel::connectedProfileRows() const {
  QVariantList rows;
  for (const BrowserHistoryProfile& profile : store_.connectedProfiles()) {
    const auto status = store_.sourceStatuses().constFind(profile.id());
    const bool hasStatus = status != store_.sourceStatuses().cend();
    rows.append(QVariantMap{
        {QStringLiteral("id"), profile.id()},
        {QStringLiteral("label"), BrowserHistoryBrowsers::displayName(profile.browser) + kDot + profile.displayName},
        {QStringLiteral("hasStatus"), hasStatus},
        {QStringLiteral("status"), hasStatus ? status->message : QString()},
        {QStringLiteral("isUsingCache"), hasStatus && status->isUsingCache},
    });
  }
  return rows;
}

QList<BrowserHistoryBrowser> BrowserHistoryConnectionSheetModel::offeredBrowsers(const QString& homeDirectory,
                                                                                 const QString& configHome) {
  QList<BrowserHistoryBrowser> installed, others;
  for (BrowserHistoryBrowser browser : BrowserHistoryBrowsers::allCases()) {
    const QStringList folders =
        LinuxBrowserDataFolders::candidateFolders(BrowserHistoryBrowsers::rawValue(browser), homeDirectory, configHome);
    if (folders.isEmpty()) continue;  // no Linux data folder: "Find profiles" could only fail
    const bool here = std::any_of(folders.cbegin(), folders.cend(), [](const QString& f) { return QDir(f).exists(); });
    (here ? installed : others).append(browser);
  }
  return installed + others;
}

QStringList BrowserHistoryConnectionSheetModel::browserNames() const {
  QStringList names;
  for (BrowserHistoryBrowser browser : offeredBrowsers_) names.append(BrowserHistoryBrowsers::displayName(browser));
  return names;
}

int BrowserHistoryConnectionSheetModel::selectedBrowserIndex() const {
  return int(offeredBrowsers_.indexOf(selectedBrowser_));
}

void BrowserHistoryConnectionSheetModel::setSelectedBrowserIndex(int index) {
  if (index < 0 || index >= offeredBrowsers_.size()) return;
  setSelectedBrowser(offeredBrowsers_.at(index));
}

void BrowserHistoryConnectionSheetModel::setSelectedBrowser(BrowserHistoryBrowser browser) {
  if (browser == selectedBrowser_) return;
  selectedBrowser_ = browser;
  statusMessage_.reset();
  discoveredProfiles_.clear();
  selectedProfileID_.reset();
  invalidateDiscovery();
  emit changed();
}

QStringList BrowserHistoryConnectionSheetModel::profileNames() const {
  QStringList names;
  for (const BrowserHistoryProfile& profile : discoveredProfiles_) names.append(profile.displayName);
  return names;
}

int BrowserHistoryConnectionSheetModel::selectedProfileIndex() const {
  if (!selectedProfileID_) return -1;
  for (qsizetype i = 0; i < discoveredProfiles_.size(); ++i)
    if (discoveredProfiles_.at(i).selectionID.toString(QUuid::WithoutBraces).toUpper() == *selectedProfileID_)
      return int(i);
  return -1;
}

void BrowserHistoryConnectionSheetModel::setSelectedProfileIndex(int index) {
  if (index < 0 || index >= discoveredProfiles_.size() || index == selectedProfileIndex()) return;
  selectedProfileID_ = discoveredProfiles_.at(index).selectionID.toString(QUuid::WithoutBraces).toUpper();
  emit changed();
}

std::optional<BrowserHistoryProfile> BrowserHistoryConnectionSheetModel::selectedProfile() const {
  const int index = selectedProfileIndex();
  if (index < 0) return std::nullopt;
  return discoveredProfiles_.at(index);
}

bool BrowserHistoryConnectionSheetModel::isConnecting() const {
  const auto profile = selectedProfile();
  return profile && store_.connectingProfileIDs().contains(profile->id());
}

QString BrowserHistoryConnectionSheetModel::selectedProfileStatus() const {
  const auto profile = selectedProfile();
  if (!profile || store_.isConnected(*profile)) return {};
  const auto status = store_.sourceStatuses().constFind(profile->id());
  return status == store_.sourceStatuses().cend() ? QString() : status->message;
}

QString BrowserHistoryConnectionSheetModel::statusAccessibleName() const {
  return QStringLiteral("Browser history status: ") + statusMessageText();
}

std::optional<QString> BrowserHistoryConnectionSheetModel::defaultDataDirectory() const {
  return BrowserHistoryLocations::suggestedUserDataDirectory(selectedBrowser_, homeDirectory_, configHome_);
}

// ---- finding profiles ----

void BrowserHistoryConnectionSheetModel::findStandardProfiles() {
  const auto folder = defaultDataDirectory();
  if (!folder) {
    statusMessage_ = QStringLiteral("No standard folder was found for this browser. Choose its profile folder instead.");
    emit changed();
    return;
  }
  discoverProfiles(*folder, std::nullopt);
}

void BrowserHistoryConnectionSheetModel::chooseProfileFolder() {
  if (isSelectingFolder_) return;
  FolderChooserRequest request;
  request.startDirectory = defaultDataDirectory().value_or(homeDirectory_);
  request.message = QStringLiteral("Choose this browser\u2019s data folder or a specific profile folder.");
  isSelectingFolder_ = true;
  emit changed();
  QPointer<BrowserHistoryConnectionSheetModel> self(this);
  auto close = chooser_.chooseFolder(request, [self](std::optional<QString> folder) {
    if (!self) return;
    self->isSelectingFolder_ = false;
    self->closeChooser_ = nullptr;
    if (folder) self->discoverProfiles(*folder, *folder);
    emit self->changed();
  });
  if (isSelectingFolder_) closeChooser_ = std::move(close);
}

void BrowserHistoryConnectionSheetModel::discoverProfiles(const QString& folder,
                                                          const std::optional<QString>& securityScopedAccessPath) {
  if (discoveryTask_) discoveryTask_->store(true);
  const quint64 generation = ++discoveryGeneration_;
  isDiscovering_ = true;
  statusMessage_.reset();
  const BrowserHistoryBrowser browser = selectedBrowser_;
  auto task = std::make_shared<std::atomic_bool>(false);
  discoveryTask_ = task;
  emit changed();

  QPointer<BrowserHistoryConnectionSheetModel> self(this);
  discover_(browser, folder, securityScopedAccessPath, task,
            [self, generation, browser, task](BrowserHistoryDiscoveryResult result) {
              if (!self) return;
              const bool sameGeneration = self->discoveryGeneration_ == generation;
              const bool current = !task->load() && sameGeneration && self->selectedBrowser_ == browser;
              if (current) {
                if (result.ok()) {
                  self->discoveredProfiles_ = result.profiles;
                  self->selectedProfileID_.reset();
                  if (!result.profiles.isEmpty())
                    self->selectedProfileID_ =
                        result.profiles.first().selectionID.toString(QUuid::WithoutBraces).toUpper();
                  self->statusMessage_ = result.profiles.size() == 1
                                             ? QStringLiteral("Found one profile.")
                                             : QStringLiteral("Found %1 profiles.").arg(result.profiles.size());
                } else {
                  self->discoveredProfiles_.clear();
                  self->selectedProfileID_.reset();
                  self->statusMessage_ =
                      result.error ? BrowserHistoryReadErrors::errorDescription(*result.error) +
                                         QStringLiteral(" You can choose another profile folder.")
                                   : QStringLiteral("The selected browser profile folder is unavailable.");
                }
              }
              if (sameGeneration) {
                self->isDiscovering_ = false;
                if (self->discoveryTask_ == task) self->discoveryTask_.reset();
              }
              emit self->changed();
            });
}

void BrowserHistoryConnectionSheetModel::invalidateDiscovery() {
  ++discoveryGeneration_;  // wraps
  isDiscovering_ = false;
  if (auto task = std::exchange(discoveryTask_, nullptr)) task->store(true);
}

// ---- connecting ----

void BrowserHistoryConnectionSheetModel::connectSelectedProfile() {
  const auto profile = selectedProfile();
  if (!profile) return;
  cancelConnect();
  const quint64 generation = ++connectGeneration_;
  auto answered = std::make_shared<bool>(false);
  QPointer<BrowserHistoryConnectionSheetModel> self(this);
  auto cancel = store_.connect(*profile, [self, generation, answered](BrowserHistoryConnectResult result) {
    *answered = true;
    // A connect this sheet replaced or gave up on says nothing more.
    if (!self || self->connectGeneration_ != generation) return;
    self->connectTask_ = nullptr;
    const QString text = connectResultText(result);
    const bool again = self->statusMessage_ == text;
    self->statusMessage_ = text;
    emit self->changed();
    if (again) emit self->statusRepeated();
  });
  if (!*answered) connectTask_ = std::move(cancel);
}

void BrowserHistoryConnectionSheetModel::cancelConnect() {
  ++connectGeneration_;
  if (auto cancel = std::exchange(connectTask_, nullptr)) cancel();
}

void BrowserHistoryConnectionSheetModel::disconnectProfile(const QString& profileID) {
  for (const BrowserHistoryProfile& profile : store_.connectedProfiles()) {
    if (profile.id() != profileID) continue;
    const BrowserHistoryProfile chosen = profile;  // the list changes under the call
    store_.disconnect(chosen);
    return;
  }
}

// ---- keyboard ----

void BrowserHistoryConnectionSheetModel::setFocusedControl(const QString& control) {
  if (control == focusedControl_) return;
  focusedControl_ = control;
  emit focusedControlChanged();
}

QStringList BrowserHistoryConnectionSheetModel::focusOrder() const {
  QStringList order{kDone};
  for (const BrowserHistoryProfile& profile : store_.connectedProfiles()) order.append(disconnectControl(profile.id()));
  order << kBrowser << kFindProfiles << kChooseFolder;
  if (!discoveredProfiles_.isEmpty()) order.append(kProfile);
  if (selectedProfile()) order.append(kConnect);
  return order;
}

bool BrowserHistoryConnectionSheetModel::moveConnectionFocus(bool forward) {
  const QStringList order = focusOrder();
  qsizetype position = focusedControl_.isEmpty() ? -1 : order.indexOf(focusedControl_);
  if (position < 0) position = forward ? -1 : order.size();
  position += forward ? 1 : -1;
  if (position < 0 || position >= order.size()) return false;
  setFocusedControl(order.at(position));
  return true;
}

bool BrowserHistoryConnectionSheetModel::handleKeyboardCommand(SessionKeyboardNavigation::Command command) {
  using C = SessionKeyboardNavigation::Command;
  switch (command) {
    case C::focusNext: return moveConnectionFocus(true);
    case C::focusPrevious: return moveConnectionFocus(false);
    case C::apply:
      if (!selectedProfile() || isConnecting()) return false;
      connectSelectedProfile();
      return true;
    case C::cancel: done(); return true;
    case C::submitFocusedItem:
    case C::toggleSelection:
    case C::moveUp:
    case C::moveDown: return false;
  }
  return false;
}

bool BrowserHistoryConnectionSheetModel::handleKey(int key, int modifiers) {
  const auto command = SessionKeyboardNavigation::commandFor(key, Qt::KeyboardModifiers(modifiers));
  return command && handleKeyboardCommand(*command);
}

// ---- presentation ----

void BrowserHistoryConnectionSheetModel::appeared() {
  QPointer<BrowserHistoryConnectionSheetModel> self(this);
  clock_.post([self] {
    if (self) self->setFocusedControl(kBrowser);
  });
}

void BrowserHistoryConnectionSheetModel::disappeared() {
  invalidateDiscovery();
  cancelConnect();
  // A chooser left open would start a discovery nobody sees: it closes with the sheet.
  if (auto close = std::exchange(closeChooser_, nullptr)) close();
  isSelectingFolder_ = false;
  emit changed();
}

void BrowserHistoryConnectionSheetModel::done() { emit dismissRequested(); }
