#include "BlockingDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

BlockingDesktop::~BlockingDesktop() {
  Workspace::setShared(nullptr);
  Accessibility::setShared(nullptr);
  WindowList::setShared(nullptr);
}

std::shared_ptr<X11Workspace> BlockingDesktop::makeWorkspace() const {
  X11WorkspaceOptions options;
  const QString apps = desktop.applicationsDir();
  options.desktopEntries = [apps] { return AppIdentityResolver::installedEntries({apps}, {}); };
  return std::make_shared<X11Workspace>(std::make_shared<X11Connection>(desktop.display()), std::move(options));
}

bool BlockingDesktop::start(QString* why, int timeoutMs) {
  auto fail = [why](const char* reason) {
    if (why) *why = QString::fromLatin1(reason);
    return false;
  };
  if (!desktop.startServer()) return fail("Xvfb did not report its display");
  if (!desktop.writeEntry(allowedID, "Name=Allowed Editor\nStartupWMClass=KelvoAllowed\nExec=/bin/false\n") ||
      !desktop.writeEntry(blockedID, "Name=Blocked Game\nStartupWMClass=KelvoBlocked\nExec=/bin/false\n"))
    return fail("the desktop entries could not be written");
  if (!desktop.startWindowManager()) return fail("openbox did not start");
  allowed = desktop.startClient({"--class", "allowed,KelvoAllowed", "--title", "Editor"});
  blocked = desktop.startClient({"--class", "blocked,KelvoBlocked", "--title", "Game"});
  if (!allowed || !blocked) return fail("a client did not show its window");

  workspace = makeWorkspace();
  user = makeWorkspace();
  accessibility = std::make_shared<X11Accessibility>(workspace, false);
  Workspace::setShared(workspace);
  Accessibility::setShared(accessibility);
  WindowList::setShared(std::make_shared<X11WindowList>(workspace));

  QDeadlineTimer deadline(timeoutMs);
  while (!(accessibility->isProcessTrusted() && workspace->runningApplication(allowed) &&
           workspace->runningApplication(blocked))) {
    if (deadline.hasExpired()) return fail("the window manager or the clients were not seen in time");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

std::optional<qint32> BlockingDesktop::front() const {
  const auto app = workspace->frontmostApplication();
  return app ? std::optional<qint32>(app->processIdentifier) : std::nullopt;
}

bool BlockingDesktop::isHidden(qint32 pid) const {
  const auto app = workspace->runningApplication(pid);
  return app && app->isHidden;
}

QByteArray BlockingDesktop::describe(qint32 pid) const {
  const auto f = front();
  return QByteArray::number(pid) + (isHidden(pid) ? " hidden" : " shown") + ", in front: " +
         (f ? QByteArray::number(*f) : QByteArray("nothing"));
}
