// PermissionsManager: Accessibility trust and the grant panel.
#include "web/PermissionsManager.h"

#include "platform/Accessibility.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace {
const QString kSystemSettingsBundleID = QStringLiteral("com.apple.systempreferences");

QString appDisplayName() {
  QString name = QGuiApplication::applicationDisplayName();
  if (name.isEmpty()) name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Kelvo") : name;
}
}  // namespace

// Any earlier timer is dropped before the new one starts, so at most one poll runs. A tick that
// finds the manager gone does nothing.
void PermissionsManager::startAccessibilityPolling(std::function<void()> onGranted) {
  accessibilityGrantCompletion_ = std::move(onGranted);
  pollTimer_.reset();
  QPointer<PermissionsManager> weak(this);
  pollTimer_ = clock().every(
      kAccessibilityPollInterval,
      [weak] {
        if (weak) weak->pollAccessibilityGrant();
      },
      kAccessibilityPollTolerance);
}

void PermissionsManager::pollAccessibilityGrant() {
  if (!accessibility().isProcessTrusted()) return;
  // The completion below may start polling again and assign pollTimer_. With the ticking timer
  // moved to a local first, that new timer is left alone when this function ends.
  Timer poll = std::move(pollTimer_);  // this runs inside its tick
  if (panelController_) {
    panelController_->close(false);
    panelController_.reset();
  }
  for (const RunningApplication& app : workspace().runningApplications())
    if (app.bundleIdentifier == kSystemSettingsBundleID) workspace().hide(app.processIdentifier);
  bringForward(QStringLiteral("Accessibility granted"));
  // Taken out and cleared before the call, so it runs at most once per grant, and a completion
  // that starts another flow does not have its new completion wiped afterwards.
  auto completion = std::move(accessibilityGrantCompletion_);
  accessibilityGrantCompletion_ = nullptr;
  if (completion) completion();
}

// Also the close handler of the panel built below, so closing the panel gives up the whole flow.
// With nothing running it still brings the program forward.
void PermissionsManager::cancelAccessibilityGrantFlow() {
  pollTimer_.reset();
  accessibilityGrantCompletion_ = nullptr;
  if (panelController_) {
    panelController_->close(false);
    panelController_.reset();
  }
  bringForward(QStringLiteral("Accessibility setup closed"));
}

// Does not start the poll; that is startAccessibilityPolling()'s part. A panel that already exists
// is shown again with the content it was built with.
void PermissionsManager::showAccessibilityGrantPanel() {
  if (!panelController_) {
    QPointer<PermissionsManager> weak(this);
    // The same handler goes to the window's content and to the controller, so closing through
    // either ends in cancelAccessibilityGrantFlow().
    auto onClose = [weak] {
      if (weak) weak->cancelAccessibilityGrantFlow();
    };
    GrantPanelContent content;
    content.appName = appDisplayName();
    const QString appPath = QCoreApplication::applicationFilePath();
    content.appURL = QUrl::fromLocalFile(appPath);
    // The program's own icon, else the desktop's icon for its file: the tile never shows a blank.
    content.appIcon = QGuiApplication::windowIcon();
    if (content.appIcon.isNull()) content.appIcon = QFileIconProvider().icon(QFileInfo(appPath));
    content.onClose = onClose;
    auto window = collaborators_.makeGrantPanelWindow ? collaborators_.makeGrantPanelWindow(content)
                                                      : makeWidgetGrantPanelWindow(content);
    AccessibilityGrantPanelController::Environment environment;
    environment.clock = &clock();
    environment.workspace = &workspace();
    environment.windowList = collaborators_.windowList;
    environment.visibleScreenFrame = collaborators_.visibleScreenFrame;
    panelController_ =
        std::make_unique<AccessibilityGrantPanelController>(std::move(window), onClose, std::move(environment));
  }
  panelController_->show();
}
