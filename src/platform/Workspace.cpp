#include "platform/Workspace.h"

#include "platform/linux/x11/X11Platform.h"

#include <QCoreApplication>

namespace {
std::shared_ptr<Workspace>& sharedSlot() {
  static std::shared_ptr<Workspace> slot;
  return slot;
}
}  // namespace

std::optional<RunningApplication> WorkspaceNotifications::application(const Notification& notification) {
  const QVariant value = notification.userInfo.value(applicationKey);
  if (!value.canConvert<RunningApplication>()) return std::nullopt;
  return value.value<RunningApplication>();
}

QVariantMap WorkspaceNotifications::userInfo(const RunningApplication& app) {
  return {{applicationKey, QVariant::fromValue(app)}};
}

std::optional<RunningApplication> Workspace::runningApplication(qint32 processIdentifier) {
  for (const auto& app : runningApplications())
    if (app.processIdentifier == processIdentifier) return app;
  return std::nullopt;
}

QImage Workspace::applicationIcon(qint32) { return {}; }

qint32 Workspace::currentProcessIdentifier() { return qint32(QCoreApplication::applicationPid()); }

Workspace& Workspace::shared() {
  if (auto& slot = sharedSlot()) return *slot;
  return *X11Platform::live().workspace;
}

void Workspace::setShared(std::shared_ptr<Workspace> workspace) { sharedSlot() = std::move(workspace); }
