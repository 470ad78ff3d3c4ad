/*
 * Runs a private X desktop out of child processes and inspects it over xcb. startServer comes
 * first: it learns the display number from Xvfb, and clientEnvironment hands that number to
 * openbox and to each client. Start-up is confirmed by a signal from the child rather than a fixed
 * delay: a line on standard output for Xvfb and the clients, a touched file for openbox.
 * windowTitles opens a short connection of its own, separate from the child processes.
 */
#include "X11TestDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

X11TestDesktop::X11TestDesktop(QString clientPath) : client_(std::move(clientPath)) {
  applications_ = home_.filePath(QStringLiteral("applications"));
  QDir().mkpath(applications_);
}

X11TestDesktop::~X11TestDesktop() {
  // Stops in reverse order of dependence: clients, then the window manager, then the server they
  // are all connected to.
  for (auto& p : clients_) {
    p->kill();
    p->waitForFinished();
  }
  // Adopted processes have no QProcess here, so they are only signalled, not waited for.
  for (qint64 pid : detached_) ::kill(pid_t(pid), SIGTERM);
  for (QProcess* p : {&openbox_, &xvfb_}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(kTimeoutMs)) p->kill();
    p->waitForFinished();
  }
}

QString X11TestDesktop::missingPrograms() {
  QStringList missing;
  for (const char* name : {"Xvfb", "openbox"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) missing << QString::fromLatin1(name);
  if (missing.isEmpty()) return {};
  return missing.join(QStringLiteral(" and ")) + QStringLiteral(" missing; scripts/deps.sh installs them");
}

QByteArray X11TestDesktop::readLine(QProcess& process, int ms) {
  QDeadlineTimer deadline(ms);
  // Output can arrive in pieces, so this goes on until a whole line is buffered, the time is up or
  // the process stops delivering. The wait is at least 1 ms even if the deadline passes between
  // the two checks.
  while (!process.canReadLine() && !deadline.hasExpired())
    if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) break;
  return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

bool X11TestDesktop::startServer(bool resetsWithLastClient) {
  if (!home_.isValid()) return false;
  // Xvfb picks a free display and writes its number to the descriptor given.
  QStringList arguments{"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
  // A reset drops every connection not yet through its setup: a browser still
  // connecting would be cut off by a short look at the window titles.
  if (!resetsWithLastClient) arguments << QStringLiteral("-noreset");
  // Descriptor 1 is standard output, where the first line is read as the display number; error
  // text mixed into it would be taken for that number.
  xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
  xvfb_.setStandardErrorFile(QProcess::nullDevice());
  xvfb_.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")), arguments);
  if (!xvfb_.waitForStarted()) return false;
  const QByteArray number = readLine(xvfb_, kTimeoutMs);
  if (number.isEmpty()) return false;
  // A printed 99 becomes ":99", the form DISPLAY and xcb_connect take.
  display_ = ':' + number;
  return true;
}

bool X11TestDesktop::startWindowManager() {
  // Configuration and cache go under the temporary home, so the user's own openbox settings don't
  // affect how windows are managed.
  QProcessEnvironment env = clientEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
  openbox_.setProcessEnvironment(env);
  openbox_.setStandardOutputFile(QProcess::nullDevice());
  openbox_.setStandardErrorFile(QProcess::nullDevice());
  // Ready once it runs its start-up command, after it has taken over the
  // windows already shown and just before it handles new ones: a window
  // mapped while it is still starting (after it has claimed the screen) may
  // never be managed.
  const QString ready = home_.filePath(QStringLiteral("window-manager-ready"));
  openbox_.start(QStandardPaths::findExecutable(QStringLiteral("openbox")),
                 {"--sm-disable", "--startup", QStringLiteral("touch '%1'").arg(ready)});
  if (!openbox_.waitForStarted()) return false;
  QDeadlineTimer deadline(kTimeoutMs);
  while (!QFileInfo::exists(ready)) {
    if (deadline.hasExpired() || openbox_.state() == QProcess::NotRunning) return false;
    QThread::msleep(20);
  }
  return true;
}

bool X11TestDesktop::killServer() {
  // display_ keeps its value, so a later windowTitles fails to connect and returns an empty list.
  xvfb_.kill();
  return xvfb_.waitForFinished(kTimeoutMs);
}

bool X11TestDesktop::writeEntry(const QString& id, const QByteArray& body) const {
  QFile f(applications_ + u'/' + id);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // The body follows the group header directly, so it consists of further key lines such as
  // "Name=Editor\n". Opening with WriteOnly truncates, so writing the same id again replaces the
  // entry.
  return f.write("[Desktop Entry]\nType=Application\n" + body) > 0;
}

QProcessEnvironment X11TestDesktop::clientEnvironment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Inherited launcher hints would tie a client to whichever desktop entry started the test, and
  // WAYLAND_DISPLAY could draw a toolkit away from this X server.
  for (const char* name :
       {"GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID", "BAMF_DESKTOP_FILE_HINT", "WAYLAND_DISPLAY"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
  env.insert(QStringLiteral("HOME"), home_.path());
  return env;
}

qint32 X11TestDesktop::startClient(const QStringList& args) { return startClient(args, clientEnvironment()); }

qint32 X11TestDesktop::startClient(const QStringList& args, const QProcessEnvironment& env) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(client_, args);
  if (!process->waitForStarted()) return 0;
  const auto pid = qint32(process->processId());
  // The client must print "ready" as its first line. It is kept in clients_ even when it doesn't,
  // so the destructor still ends it; the caller then gets 0 instead of the process id.
  const bool ready = readLine(*process, kTimeoutMs) == "ready";
  clients_.push_back(std::move(process));
  return ready ? pid : 0;
}

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return value;
}

QString textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of a title. Values
  // that aren't made of 8-bit units give an empty string.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  QString text;
  if (reply && reply->format == 8)
    text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
  free(reply);
  return text;
}

}  // namespace

QStringList X11TestDesktop::windowTitles() const {
  QStringList titles;
  xcb_connection_t* connection = xcb_connect(display_.constData(), nullptr);
  if (xcb_connection_has_error(connection)) {
    // xcb_connect returns an object even on failure, and it has to be released like a working one.
    xcb_disconnect(connection);
    return titles;
  }
  const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
  // A stack of windows still to visit, starting at the first screen's root. Children are pushed as
  // their parent is handled, so titles come out in traversal order, not stacking order.
  QList<xcb_window_t> pending{xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root};
  while (!pending.isEmpty()) {
    const xcb_window_t window = pending.takeLast();
    QString title = textProperty(connection, window, netName);
    // The older WM_NAME is consulted only when the UTF-8 _NET_WM_NAME is missing or empty.
    if (title.isEmpty()) title = textProperty(connection, window, XCB_ATOM_WM_NAME);
    if (!title.isEmpty() && !titles.contains(title)) titles.append(title);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree) continue;  // gone meanwhile
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) pending.append(children[i]);
    free(tree);
  }
  xcb_disconnect(connection);
  return titles;
}
