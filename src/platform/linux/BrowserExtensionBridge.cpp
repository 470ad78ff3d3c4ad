#include "platform/linux/BrowserExtensionBridge.h"

#include "platform/linux/x11/X11Platform.h"
#include "platform/linux/ChromiumExtensionRecords.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace BrowserExtensionProtocol;

namespace {

std::atomic<BrowserExtensionBridge*> runningBridge{nullptr};

std::optional<ucred> peerCredentials(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials))
    return std::nullopt;
  return credentials;
}

// The fields of a stat file past the name's closing parenthesis (the name may hold spaces and parentheses).
QList<QByteArray> statFields(const ProcessFiles& files, qint64 pid) {
  const auto text = files.read ? files.read(qint32(pid), QStringLiteral("stat")) : std::nullopt;
  if (!text) return {};
  const qsizetype close = text->lastIndexOf(')');
  if (close < 0) return {};
  return text->mid(close + 2).split(' ');
}

// The parent process id (the field after the state).
std::optional<qint64> parentOf(const ProcessFiles& files, qint64 pid) {
  const QList<QByteArray> fields = statFields(files, pid);
  if (fields.size() < 2) return std::nullopt;
  bool ok = false;
  const qint64 parent = fields.at(1).toLongLong(&ok);
  return ok && parent > 0 ? std::optional<qint64>(parent) : std::nullopt;
}

// Seconds since boot, counting suspend, as the process start times are.
std::optional<double> secondsSinceBoot(const QString& procRoot = QStringLiteral("/proc")) {
  QFile file(procRoot + QStringLiteral("/uptime"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  const double seconds = file.readLine().split(' ').value(0).toDouble(&ok);
  return ok ? std::optional<double>(seconds) : std::nullopt;
}

// A process's start in seconds since boot (the 20th field after the state);
// none for one that has ended, though not yet reaped.
std::optional<double> processStart(const ProcessFiles& files, qint64 pid) {
  const QList<QByteArray> fields = statFields(files, pid);
  if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X") return std::nullopt;
  bool ok = false;
  const qint64 ticks = fields.at(19).toLongLong(&ok);
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (!ok || perSecond <= 0) return std::nullopt;
  return double(ticks) / double(perSecond);
}

// The path a process runs from: its executable's, also when that file was
// replaced or removed since the process started (the kernel then adds " (deleted)").
std::optional<QString> executableOf(const ProcessFiles& files, qint64 pid) {
  auto path = files.executable ? files.executable(qint32(pid)) : std::nullopt;
  if (!path || path->isEmpty()) return std::nullopt;
  static const QString deleted = QStringLiteral(" (deleted)");
  if (path->endsWith(deleted)) path->chop(deleted.size());
  return path;
}

// The switches of a command line (NUL-separated), by name: "--name=value" and
// "-name" alike, as the browsers read them; none past a lone "--".
QSet<QByteArray> switchesOf(const QByteArray& commandLine) {
  QSet<QByteArray> names;
  QList<QByteArray> arguments = commandLine.split('\0');
  while (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
  // A process that rewrote its title (a browser's helpers do) has it as one line.
  if (arguments.size() == 1) arguments = arguments.first().split(' ');
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QByteArray argument = arguments.at(i);
    if (argument == "--") break;
    if (argument.startsWith("--")) argument.remove(0, 2);
    else if (argument.startsWith('-')) argument.remove(0, 1);
    else continue;
    // A switch without a value ("--headless") is named whole.
    const qsizetype equals = argument.indexOf('=');
    names.insert(equals < 0 ? argument : argument.left(equals));
  }
  return names;
}

// Switches that have the browser run its children through a command (or
// program) of the user's choice: such a child could start the host itself.
bool runsChildrenThroughACommand(const QSet<QByteArray>& switches) {
  static const char* const commands[] = {"renderer-cmd-prefix", "utility-cmd-prefix", "gpu-launcher",
                                          "ppapi-plugin-launcher", "plugin-launcher", "zygote-cmd-prefix",
                                          "browser-subprocess-path"};
  return std::any_of(std::begin(commands), std::end(commands),
                     [&](const char* name) { return switches.contains(QByteArray(name)); });
}


// The value of a switch on a command line (NUL-separated); none when it is not
// there. The last one counts, as the browser reads it (Debian's launcher puts an
// empty "--load-extension=" before the user's own).
std::optional<QString> switchValue(const QByteArray& commandLine, const QByteArray& name) {
  QList<QByteArray> arguments = commandLine.split('\0');
  while (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
  // A browser that rewrote its title has it as one line.
  if (arguments.size() == 1) arguments = arguments.first().split(' ');
  std::optional<QString> value;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QByteArray& argument = arguments.at(i);
    if (argument == "--") break;
    for (const QByteArray& prefix : {QByteArray("--"), QByteArray("-")})
      if (argument.startsWith(prefix + name + '='))
        value = QString::fromLocal8Bit(argument.mid(prefix.size() + name.size() + 1));
  }
  return value;
}

// An extension's id from the public key in its manifest: the first 16 bytes of
// its SHA-256, written with the letters a-p.
QString extensionIDOfKey(const QString& base64Key) {
  const QByteArray key = QByteArray::fromBase64(base64Key.toLatin1());
  if (key.isEmpty()) return {};
  const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(16);
  QString id;
  for (const char byte : digest) {
    id += QLatin1Char(char('a' + ((uchar(byte) >> 4) & 0xF)));
    id += QLatin1Char(char('a' + (uchar(byte) & 0xF)));
  }
  return id;
}

// A file the user controls, read only when it is a regular file (a FIFO
// would hang the read, a device never end it) of at most `mostBytes`, before
// `deadline`; nothing when it is not.
std::optional<QByteArray> boundedFile(const QString& path, const QDeadlineTimer& deadline,
                                      qint64 mostBytes = BrowserExtensionBridge::kProfileRecordMostBytes) {
  if (deadline.hasExpired()) return std::nullopt;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  QByteArray contents;
  struct stat info {};
  bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= mostBytes;
  if (whole) {
    contents.reserve(qsizetype(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || deadline.hasExpired() || contents.size() + n > mostBytes) {
        whole = n == 0;
        break;
      }
      contents.append(buffer, n);
    }
  }
  ::close(fd);
  if (!whole) return std::nullopt;
  return contents;
}

QJsonObject jsonFile(const QString& path, const QDeadlineTimer& deadline,
                     qint64 mostBytes = BrowserExtensionBridge::kProfileRecordMostBytes) {
  const auto contents = boundedFile(path, deadline, mostBytes);
  return contents ? QJsonDocument::fromJson(*contents).object() : QJsonObject();
}


// The folder a browser keeps its profiles in when started without --user-data-dir, under the config home.
std::optional<QString> defaultUserDataFolder(const QString& bundleID) {
  static const std::pair<const char*, const char*> table[] = {
      {"org.chromium.Chromium", "chromium"},          {"com.google.Chrome", "google-chrome"},
      {"com.google.Chrome.canary", "google-chrome-unstable"}, {"com.brave.Browser", "BraveSoftware/Brave-Browser"},
      {"com.microsoft.edgemac", "microsoft-edge"},    {"com.vivaldi.Vivaldi", "vivaldi"},
      {"com.operasoftware.Opera", "opera"},
  };
  for (const auto& [id, folder] : table)
    if (bundleID == QLatin1String(id)) return QString::fromLatin1(folder);
  return std::nullopt;
}

// The variables of an environment (NUL-separated, as an environ file has it);
// none when it holds none: a browser that rewrote its title reads as NUL bytes only.
std::optional<QHash<QByteArray, QString>> readableEnvironment(const std::optional<QByteArray>& text) {
  if (!text) return std::nullopt;
  QHash<QByteArray, QString> variables;
  for (const QByteArray& entry : text->split('\0')) {
    const qsizetype equals = entry.indexOf('=');
    if (equals > 0) variables.insert(entry.left(equals), QString::fromLocal8Bit(entry.mid(equals + 1)));
  }
  if (variables.isEmpty()) return std::nullopt;
  return variables;
}

// The folder the browser keeps its profiles in: its command line's, else under
// the config home of the first environment that can be read (the browser's, its
// host's, this program's), as the browser finds its own; else the user's home's.
std::optional<QString> userDataFolderOf(const QByteArray& commandLine, qint64 browserProcess, qint64 hostProcess,
                                        const QString& bundleID, const ProcessFiles& files) {
  if (const auto folder = switchValue(commandLine, "user-data-dir"); folder && !folder->isEmpty()) return folder;
  const auto folder = defaultUserDataFolder(bundleID);
  if (!folder) return std::nullopt;
  std::optional<QHash<QByteArray, QString>> environment;
  for (const qint64 pid : {browserProcess, hostProcess})
    if (!environment && pid > 0 && files.read) environment = readableEnvironment(files.read(qint32(pid), QStringLiteral("environ")));
  if (!environment && files.ownEnvironment) environment = readableEnvironment(files.ownEnvironment());
  QString configHome;
  if (environment) {
    configHome = environment->value("CHROME_CONFIG_HOME");
    if (configHome.isEmpty()) configHome = environment->value("XDG_CONFIG_HOME");
    if (configHome.isEmpty() && !environment->value("HOME").isEmpty())
      configHome = environment->value("HOME") + QStringLiteral("/.config");
  }
  if (configHome.isEmpty()) {
    const QString home = files.userHome ? files.userHome() : QString();
    if (home.isEmpty()) return std::nullopt;
    configHome = home + QStringLiteral("/.config");
  }
  return QDir(configHome).filePath(*folder);
}

// The profile in use: the command line's, else the one the browser used last, else its first.
QString profileOf(const QByteArray& commandLine, const QString& userData, const QDeadlineTimer& deadline) {
  QString name = switchValue(commandLine, "profile-directory").value_or(QString());
  if (name.isEmpty())
    name = jsonFile(QDir(userData).filePath(QStringLiteral("Local State")), deadline)
               .value(QStringLiteral("profile")).toObject().value(QStringLiteral("last_used")).toString();
  // A folder of its own, never a path out of the user-data folder.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
    name = QStringLiteral("Default");
  return name;
}

}  // namespace

struct BrowserExtensionBridge::Pending {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  Operation op = Operation::activeTab;
  ExtensionTabsAnswer answer;

  // Main thread: several extensions of one browser (one per profile) may be asked at once.
  int outstanding = 1;
  std::optional<ExtensionTabsAnswer> combined;
  // A listing comes in pages: each extension's tabs so far, and where its last page started.
  QHash<QLocalSocket*, QList<Tab>> pages;
  QHash<QLocalSocket*, qint64> pageStart;
  // activeTab: each extension's answer by its rank (0 the latest connected), with
  // whether it has the browser's focused window (none: it does not say).
  struct ActiveAnswer {
    int rank = 0;
    ExtensionTabsAnswer answer;
    std::optional<bool> focused;
  };
  QList<ActiveAnswer> activeAnswers;
  QHash<QLocalSocket*, int> rankOf;
  UnseenWindow unseen = UnseenWindow::privateOrOtherProfile;
  std::function<void(const ExtensionTabsAnswer&)> finished;  // main thread

  // The one that has the focused window, else the latest that does not say;
  // `unseenWindow` when every answer says it has not.
  ExtensionTabsAnswer chosenActiveAnswer() {
    std::sort(activeAnswers.begin(), activeAnswers.end(),
              [](const ActiveAnswer& a, const ActiveAnswer& b) { return a.rank < b.rank; });
    const auto answered = [](const ActiveAnswer& a) { return a.answer.kind == ExtensionTabsAnswer::Kind::answered; };
    for (const ActiveAnswer& a : std::as_const(activeAnswers))
      if (answered(a) && a.focused == true) return a.answer;
    for (const ActiveAnswer& a : std::as_const(activeAnswers))
      if (answered(a) && !a.focused) return a.answer;
    for (const ActiveAnswer& a : std::as_const(activeAnswers))
      if (answered(a)) return ExtensionTabsAnswer::unseenWindow(unseen);
    return activeAnswers.isEmpty() ? ExtensionTabsAnswer::notConnected() : activeAnswers.first().answer;
  }

  void activeAnswerFrom(QLocalSocket* socket, const ExtensionTabsAnswer& answer, std::optional<bool> focused) {
    activeAnswers.append({rankOf.value(socket), answer, focused});
    if (--outstanding <= 0) finish(chosenActiveAnswer());
  }

  // One extension's answer; the caller hears once every extension asked has answered:
  // the tabs of all that listed, "redirected" when one of them redirected, else the first answer.
  void answerFrom(const ExtensionTabsAnswer& answer, QLocalSocket* socket = nullptr) {
    if (op == Operation::activeTab && socket) return activeAnswerFrom(socket, answer, std::nullopt);
    if (!combined) {
      combined = answer;
    } else if (answer.kind == ExtensionTabsAnswer::Kind::answered) {
      if (combined->kind != ExtensionTabsAnswer::Kind::answered) combined = answer;
      else if (op == Operation::listTabs) combined->tabs += answer.tabs;
      else if (answer.text == kRedirected) combined->text = answer.text;
    }
    if (--outstanding <= 0) finish(*combined);
  }

  void finish(ExtensionTabsAnswer result) {
    if (finished) finished(result);
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      answer = std::move(result);
    }
    answered.notify_all();
  }
};

struct BrowserExtensionBridge::Connection {
  QString bundleID;
  std::optional<qint64> browserProcess;
  FrameReader reader;
  bool greeted = false;
  double greetedAt = 0;
  QHash<qint64, std::shared_ptr<Pending>> pending;
  // As the extension last said.
  std::optional<bool> focused;
  std::optional<bool> incognitoAllowed;
  std::optional<QList<Window>> windows;  // none until it listed them
  // The last fresh list asked of it, when, whether it came; whether it knows the request.
  qint64 listRequestID = 0;
  std::optional<double> freshListAskedAt;
  bool freshListPending = false;
  bool listsWhenAsked = true;
};

BrowserExtensionBridge::BrowserExtensionBridge(QString socketPath, IdentifyBrowser identify, UserDefaults* memory,
                                               Log log, QObject* parent)
    : QObject(parent),
      socketPath_(std::move(socketPath)),
      identify_(std::move(identify)),
      memory_(memory),
      log_(std::move(log)),
      clock_(&Clock::shared()) {
  startedAt_ = clock_->uptime();
  if (memory_) {
    const QStringList seen = memory_->object(kRememberedKey).toStringList();
    remembered_ = QSet<QString>(seen.begin(), seen.end());
  }
}

BrowserExtensionBridge::~BrowserExtensionBridge() {
  BrowserExtensionBridge* self = this;
  runningBridge.compare_exchange_strong(self, nullptr);
  // Their answers are posted to this object: none may come after it.
  workers_.clear();
  workers_.waitForDone();
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it)
    for (const auto& pending : std::as_const(it.value()->pending))
      pending->answerFrom(ExtensionTabsAnswer::notConnected(), it.key());
  if (server_) server_->close();
}

QString BrowserExtensionBridge::defaultSocketPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("kelvo-browser-bridge"));
}

std::optional<QString> BrowserExtensionBridge::browserOfExecutable(const QString& path) {
  // The folders the browsers' own packages (and Debian's) install their executables in.
  static const std::pair<const char*, const char*> table[] = {
      {"/usr/lib/chromium/chromium", "org.chromium.Chromium"},
      {"/usr/lib/chromium-browser/chromium-browser", "org.chromium.Chromium"},
      {"/snap/chromium/", "org.chromium.Chromium"},
      {"/opt/google/chrome-unstable/", "com.google.Chrome.canary"},
      {"/opt/google/chrome/", "com.google.Chrome"},
      {"/opt/brave.com/brave/", "com.brave.Browser"},
      {"/opt/microsoft/msedge/", "com.microsoft.edgemac"},
      {"/opt/vivaldi/", "com.vivaldi.Vivaldi"},
      {"/usr/lib/x86_64-linux-gnu/opera/", "com.operasoftware.Opera"},
      {"/usr/lib/aarch64-linux-gnu/opera/", "com.operasoftware.Opera"},
  };
  for (const auto& [prefix, bundleID] : table)
    if (path.startsWith(QLatin1String(prefix))) return QString::fromLatin1(bundleID);
  return std::nullopt;
}

std::optional<BrowserExtensionBridge::HostBrowser> BrowserExtensionBridge::browserOfHost(
    qint64 hostProcessID, const QStringList& acceptedHosts, const ProcessFiles& files, const QString& extensionID) {
  // Kelvo's own host, as the kernel names the file it runs (links resolved).
  const auto host = executableOf(files, hostProcessID);
  if (!host) return std::nullopt;
  const bool accepted = std::any_of(acceptedHosts.cbegin(), acceptedHosts.cend(), [&](const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return !path.isEmpty() && (*host == QDir::cleanPath(info.absoluteFilePath()) || (!canonical.isEmpty() && *host == canonical));
  });
  if (!accepted) return std::nullopt;
  // Started by a browser's main process (its helpers carry a type)...
  const auto parent = parentOf(files, hostProcessID);
  if (!parent) return std::nullopt;
  const auto executable = executableOf(files, *parent);
  const auto bundleID = executable ? browserOfExecutable(*executable) : std::nullopt;
  if (!bundleID) return std::nullopt;
  const auto commandLine = files.read ? files.read(qint32(*parent), QStringLiteral("cmdline")) : std::nullopt;
  if (!commandLine) return std::nullopt;
  const QSet<QByteArray> switches = switchesOf(*commandLine);
  // ...that runs no child through a command of its own.
  if (switches.contains("type") || runsChildrenThroughACommand(switches)) return std::nullopt;
  // Another extension of the browser could start Kelvo's host: taken only where Kelvo's own is on.
  if (!kelvoExtensionIsOn(*parent, *bundleID, files, extensionID, hostProcessID)) return std::nullopt;
  return HostBrowser{*bundleID, *parent};
}

namespace {

// Whether the command line loads Kelvo's extension from a folder: such an extension is in no profile's records.
// The folder is the browser's: read through its own root (a browser in a mount namespace of its own sees
// other files there), else as this program sees it.
bool loadsExtension(const QByteArray& commandLine, const QString& extensionID, const QDeadlineTimer& deadline,
                    const ProcessFiles& files, qint64 browserProcess) {
  const auto folders = switchValue(commandLine, "load-extension");
  if (!folders) return false;
  for (const QString& folder : folders->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString manifest = QDir(folder).filePath(QStringLiteral("manifest.json"));
    std::optional<QByteArray> seen;
    if (files.read && QDir::isAbsolutePath(folder))
      seen = files.read(qint32(browserProcess), QStringLiteral("root") + QDir::cleanPath(manifest));
    const QJsonObject object =
        seen ? QJsonDocument::fromJson(*seen).object() : jsonFile(manifest, deadline, 1024 * 1024);
    if (extensionIDOfKey(object.value(QStringLiteral("key")).toString()) == extensionID) return true;
  }
  return false;
}

}  // namespace

bool BrowserExtensionBridge::kelvoExtensionIsOn(qint64 browserProcess, const QString& bundleID,
                                                const ProcessFiles& files, const QString& extensionID,
                                                qint64 hostProcess) {
  const QDeadlineTimer deadline(qint64(kProfileReadSeconds * 1000));
  const QByteArray commandLine =
      files.read ? files.read(qint32(browserProcess), QStringLiteral("cmdline")).value_or(QByteArray()) : QByteArray();
  if (switchesOf(commandLine).contains("disable-extensions")) return false;
  // Loaded from the command line it counts as on whatever the records say:
  // after a restart they still hold the last run's state for a few seconds.
  if (loadsExtension(commandLine, extensionID, deadline, files, browserProcess)) return true;
  return kelvoExtensionState(browserProcess, bundleID, files, extensionID, hostProcess) == ChromiumExtensionState::on;
}

ChromiumExtensionState BrowserExtensionBridge::kelvoExtensionState(qint64 browserProcess, const QString& bundleID,
                                                                   const ProcessFiles& files,
                                                                   const QString& extensionID, qint64 hostProcess) {
  const QDeadlineTimer deadline(qint64(kProfileReadSeconds * 1000));
  const QByteArray commandLine =
      files.read ? files.read(qint32(browserProcess), QStringLiteral("cmdline")).value_or(QByteArray()) : QByteArray();
  if (switchesOf(commandLine).contains("disable-extensions")) return ChromiumExtensionState::off;
  // Loaded from the command line, it is on unless the browser turned it off itself (its records then say so).
  const bool loaded = loadsExtension(commandLine, extensionID, deadline, files, browserProcess);
  const auto orLoaded = [loaded](ChromiumExtensionState records) {
    return loaded && records != ChromiumExtensionState::offUntilDeveloperMode ? ChromiumExtensionState::on : records;
  };
  const auto userData = userDataFolderOf(commandLine, browserProcess, hostProcess, bundleID, files);
  if (!userData) return orLoaded(ChromiumExtensionState::absent);
  // The records of the profile in use alone: another profile's say nothing of this one.
  const QString profile = QDir(*userData).filePath(profileOf(commandLine, *userData, deadline));
  ChromiumExtensionState state = ChromiumExtensionState::absent;
  for (const QString& name : {QStringLiteral("Preferences"), QStringLiteral("Secure Preferences")})
    state = ChromiumExtensionRecords::strongest(
        state, ChromiumExtensionRecords::stateIn(
                   boundedFile(QDir(profile).filePath(name), deadline).value_or(QByteArray()), extensionID, loaded));
  return orLoaded(state);
}

std::optional<QString> BrowserExtensionBridge::browserOfProcess(qint64 processID, const ProcessFiles& files) {
  const auto executable = executableOf(files, processID);
  const auto bundleID = executable ? browserOfExecutable(*executable) : std::nullopt;
  if (!bundleID) return std::nullopt;
  const QSet<QByteArray> switches =
      switchesOf(files.read ? files.read(qint32(processID), QStringLiteral("cmdline")).value_or(QByteArray()) : QByteArray());
  if (switches.contains("type") || switches.contains("headless")) return std::nullopt;
  return bundleID;
}

std::optional<double> BrowserExtensionBridge::processRunningFor(qint64 processID) {
  const auto start = processStart(ProcessFiles::fromProcRoot(), processID);
  const auto now = secondsSinceBoot();
  if (!start || !now) return std::nullopt;
  return std::max(0.0, *now - *start);
}

QList<BrowserExtensionBridge::BrowserInstance> BrowserExtensionBridge::browserInstances(const QString& bundleID,
                                                                                        const QString& procRoot) {
  const uid_t user = ::getuid();
  const ProcessFiles files = ProcessFiles::fromProcRoot(procRoot);
  const auto now = secondsSinceBoot(procRoot);
  QList<BrowserInstance> instances;
  if (!now) return instances;
  for (QDirIterator it(procRoot, QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
    it.next();
    bool numeric = false;
    const qint64 pid = it.fileName().toLongLong(&numeric);
    if (!numeric) continue;
    struct stat info {};
    // Another user's browser blocks nothing of this user's.
    if (::stat(QFile::encodeName(it.filePath()).constData(), &info) != 0 || info.st_uid != user) continue;
    const auto executable = executableOf(files, pid);
    if (!executable || browserOfExecutable(*executable) != bundleID) continue;
    const QSet<QByteArray> switches = switchesOf(files.read(qint32(pid), QStringLiteral("cmdline")).value_or(QByteArray()));
    if (switches.contains("type") || switches.contains("headless")) continue;
    const auto start = processStart(files, pid);
    if (!start) continue;
    instances.append({pid, std::max(0.0, *now - *start)});
  }
  return instances;
}

BrowserExtensionBridge::DesktopWindows BrowserExtensionBridge::liveDesktopWindows() {
  X11Platform& x11 = X11Platform::live();
  if (!x11.workspace || !x11.connection || !x11.connection->isConnected()) return {};
  return desktopWindowsOf(x11.workspace);
}

BrowserExtensionBridge::DesktopWindows BrowserExtensionBridge::desktopWindowsOf(std::shared_ptr<X11Workspace> workspace) {
  return [workspace = std::move(workspace)]() -> std::optional<QList<DesktopWindow>> {
    const auto clients = workspace->clientWindows();
    if (!clients) return std::nullopt;
    QList<DesktopWindow> windows;
    for (const X11Workspace::ClientWindow& client : *clients) {
      DesktopWindow window;
      window.id = client.window;
      window.processID = client.record.pid.value_or(0);
      // Chromium's windows that hold tabs say so by their role: "browser" for a
      // tabbed one (normal, private, another profile's), "pop-up" for a pop-up,
      // an app window or undocked developer tools; picture-in-picture and its
      // task manager say nothing.
      if (client.dialog) window.kind = DesktopWindow::Kind::dialog;
      else if (client.record.role == "browser" || client.record.role == "pop-up") window.kind = DesktopWindow::Kind::tab;
      window.bounds = client.bounds;
      if (client.record.transientFor) window.owner = *client.record.transientFor;
      // Minimised by its own state, never by WM_STATE: a window manager marks a
      // window on another workspace iconic too, and the extension lists it as shown.
      window.shown = !client.minimised;
      window.active = client.active;
      windows.append(window);
    }
    return windows;
  };
}

BrowserExtensionBridge* BrowserExtensionBridge::running() { return runningBridge.load(); }

BrowserExtensionBridge* BrowserExtensionBridge::startShared() {
  if (BrowserExtensionBridge* bridge = running()) return bridge;
  static BrowserExtensionBridge* bridge = [] {
    auto* made = new BrowserExtensionBridge(defaultSocketPath(), {}, &UserDefaults::standard());
    made->identify_ = [made](qint64 host) { return browserOfHost(host, made->acceptedHosts()); };
    made->setRunningCheck([](const QString& bundleID) { return browserInstances(bundleID); });
    made->setProcessBrowser([](qint64 processID) { return browserOfProcess(processID); });
    made->setExtensionCheck([](qint64 processID, const QString& bundleID) {
      return kelvoExtensionIsOn(processID, bundleID, ProcessFiles::fromProcRoot());
    });
    if (DesktopWindows windows = liveDesktopWindows()) made->setDesktopWindows(std::move(windows));
    return made;
  }();
  if (!bridge->listen()) return nullptr;
  runningBridge.store(bridge);
  // The socket file goes with the program; the hosts wait for the next one.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, bridge, [shared = bridge] {
    if (shared->server_) shared->server_->close();
  });
  return bridge;
}

void BrowserExtensionBridge::log(const QString& line) const {
  const QString text = QStringLiteral("Browser extension: ") + line;
  if (log_) return log_(text);
  SystemLog::write(text);
}

bool BrowserExtensionBridge::listen() {
  if (server_ && server_->isListening()) return true;
  if (socketPath_.isEmpty()) return false;
  if (!server_) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &BrowserExtensionBridge::acceptPending);
  }
  if (QFile::exists(socketPath_)) {
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(200)) return false;  // another instance serves the browsers
    QLocalServer::removeServer(socketPath_);
  }
  return server_->listen(socketPath_);
}

void BrowserExtensionBridge::acceptPending() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const auto credentials = peerCredentials(socket);
    if (!credentials || credentials->uid != ::getuid()) {
      log(QStringLiteral("refused a connection from another user"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Identifying reads the browser's profile records, which may be large or slow: on a worker.
    // What the host sends meanwhile waits in the socket.
    const qint64 host = credentials->pid;
    QPointer<QLocalSocket> guarded(socket);
    workers_.start([this, identify = identify_, host, guarded] {
      const auto browser = identify ? identify(host) : std::nullopt;
      QMetaObject::invokeMethod(this, [this, guarded, browser, host] {
        if (guarded) identified(guarded, browser, host);
      }, Qt::QueuedConnection);
    });
  }
}

void BrowserExtensionBridge::identified(QLocalSocket* socket, const std::optional<HostBrowser>& browser, qint64 host) {
  if (!browser || socket->state() != QLocalSocket::ConnectedState) {
    // Its host tries again every second: said once.
    if (!browser && std::exchange(lastRefusedHost_, host) != host)
      log(QStringLiteral("refused a host that is not Kelvo's, whose browser is not known, or where Kelvo's extension is not on"));
    socket->abort();
    socket->deleteLater();
    return;
  }
  auto connection = std::make_shared<Connection>();
  connection->bundleID = browser->bundleID;
  if (browser->processID > 0) connection->browserProcess = browser->processID;
  connections_.insert(socket, connection);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket, {}); });
  if (socket->bytesAvailable() > 0) readFrom(socket);
}

void BrowserExtensionBridge::drop(QLocalSocket* socket, const QString& reason) {
  const auto connection = connections_.take(socket);
  if (!connection) return;
  if (connection->browserProcess) {
    lastBrowserProcess_.insert(connection->bundleID, *connection->browserProcess);
    std::lock_guard lock(stateMutex_);
    leftAt_[connection->bundleID].insert(*connection->browserProcess, clock_->uptime());
  }
  if (!reason.isEmpty()) log(reason);
  order_.removeAll(socket);
  for (const auto& pending : std::as_const(connection->pending))
    pending->answerFrom(ExtensionTabsAnswer::notConnected(), socket);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  publishConnected();
}

void BrowserExtensionBridge::publishConnected() {
  QSet<QString> connected;
  for (QLocalSocket* socket : std::as_const(order_)) connected.insert(connections_.value(socket)->bundleID);
  bool newlySeen = false;
  {
    std::lock_guard lock(stateMutex_);
    if (connected == connected_) return;
    for (const QString& id : connected)
      if (!connected_.contains(id)) {
        refusedUntilConnect_.remove(id);
        unconnected_.remove(id);
      }
    for (const QString& id : std::as_const(connected_))
      if (!connected.contains(id)) count_.forget(id);  // not connected, it is judged by its grace again
    connected_ = connected;
    for (const QString& id : connected) {
      if (remembered_.contains(id)) continue;
      remembered_.insert(id);
      newlySeen = true;
    }
  }
  stateChanged_.notify_all();
  if (newlySeen && memory_) {
    QStringList seen;
    {
      std::lock_guard lock(stateMutex_);
      seen = QStringList(remembered_.begin(), remembered_.end());
    }
    seen.sort();
    memory_->set(kRememberedKey, seen);
  }
  emit connectionsChanged();
  NotificationCenter::defaultCenter().post(Notifications::browserExtensionsDidChange);
}

void BrowserExtensionBridge::noteFocus(const std::shared_ptr<Connection>& connection, const ExtensionMessage& message) {
  if (message.incognitoAllowed) connection->incognitoAllowed = message.incognitoAllowed;
  if (!message.focused) return;
  connection->focused = message.focused;
  if (connection->greeted) judgeWindows();
}

UnseenWindow BrowserExtensionBridge::unseenReason(const QString& bundleID) const {
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it)
    if (it.value()->bundleID == bundleID && it.value()->greeted && it.value()->incognitoAllowed != true)
      return UnseenWindow::privateOrOtherProfile;
  return UnseenWindow::otherProfile;
}

void BrowserExtensionBridge::setDesktopWindows(DesktopWindows windows) {
  desktopWindows_ = std::move(windows);
  {
    std::lock_guard lock(stateMutex_);
    judgedByWindows_ = bool(desktopWindows_);
  }
  startWindowChecks();
}

void BrowserExtensionBridge::setProcessBrowser(ProcessBrowser browser) {
  processBrowser_ = std::move(browser);
  processBrowsers_.clear();
}

void BrowserExtensionBridge::setProcessFiles(ProcessFiles files) {
  std::lock_guard lock(stateMutex_);
  processFiles_ = std::move(files);
  offReasons_.clear();
}

void BrowserExtensionBridge::startWindowChecks() {
  windowChecks_.reset();
  if (!desktopWindows_) return;
  // A closed window lets its browser back in without waiting for a read or a
  // report, and a window or an instance nobody reads is refused without one.
  windowChecks_ = clock_->every(kWindowCheckSeconds, [this] { judgeWindows(); });
}


std::optional<QString> BrowserExtensionBridge::browserOfInstance(qint64 processID) {
  if (const auto known = processBrowsers_.constFind(processID); known != processBrowsers_.cend()) return *known;
  const std::optional<QString> bundleID = processBrowser_ ? processBrowser_(processID) : std::nullopt;
  processBrowsers_.insert(processID, bundleID);
  return bundleID;
}

void BrowserExtensionBridge::setExtensionCheck(ExtensionCheck check) {
  extensionCheck_ = std::move(check);
  graces_.clear();
}

BrowserWindowCount::Grace BrowserExtensionBridge::graceOf(qint64 processID, const QString& bundleID) {
  using Grace = BrowserWindowCount::Grace;
  if (!extensionCheck_) return Grace::given;
  const double now = clock_->uptime();
  if (const auto known = graces_.find(processID); known != graces_.end()) {
    // Timed here, not by the reader: a file system that never returns keeps the worker, not the judgement.
    if (*known == Grace::unknown && now - graceAskedAt_.value(processID) >= kProfileReadSeconds) {
      *known = Grace::denied;
      std::lock_guard lock(stateMutex_);
      deniedGrace_.insert(processID);
    }
    return *known;
  }
  graces_.insert(processID, Grace::unknown);
  graceAskedAt_.insert(processID, now);
  workers_.start([this, check = extensionCheck_, processID, bundleID] {
    const Grace grace = check(processID, bundleID) ? Grace::given : Grace::denied;
    QMetaObject::invokeMethod(this, [this, processID, grace] {
      const auto it = graces_.find(processID);
      if (it == graces_.end() || *it != Grace::unknown) return;  // gone meanwhile
      *it = grace;
      {
        std::lock_guard lock(stateMutex_);
        if (grace == Grace::denied) deniedGrace_.insert(processID);
      }
      judgeWindows();
    }, Qt::QueuedConnection);
  });
  return Grace::unknown;
}

void BrowserExtensionBridge::judgeWindows() {
  const std::optional<QList<DesktopWindow>> windows = desktopWindows_ ? desktopWindows_() : std::nullopt;
  // Without the desktop's windows nothing is judged here: a focus report alone
  // never tells a window nobody lists (a bubble or a menu takes the focus too).
  if (!windows) return;
  const double now = clock_->uptime();

  BrowserWindowCount::Scene scene;
  QSet<qint64> withExtension;
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
    const Connection& c = *it.value();
    if (!c.greeted) continue;
    withExtension.insert(c.browserProcess.value_or(0));
  }
  // Only tab windows count; a dialog or picture-in-picture never does.
  QSet<qint64> instances;
  QHash<quint32, bool> shown;
  QSet<qint64> minimisedOrRestored;
  for (const DesktopWindow& window : *windows)
    if (window.kind == DesktopWindow::Kind::tab) {
      scene.windows.append({window.processID, !window.shown});
      instances.insert(window.processID);
      shown.insert(window.id, window.shown);
      if (const auto before = shownWindows_.constFind(window.id); before != shownWindows_.cend() && *before != window.shown)
        minimisedOrRestored.insert(window.processID);
    }
  shownWindows_ = shown;
  // Its extensions hear of a restore without the focus (this program's own unhide is one) only when asked.
  for (const qint64 instance : std::as_const(minimisedOrRestored)) askFreshList(instance, now);
  // An extension that lists no windows has its allowance once per instance: reconnecting does not renew it.
  silentSince_.removeIf([&](auto entry) { return !instances.contains(entry.key()); });
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
    const Connection& c = *it.value();
    if (!c.greeted) continue;
    const qint64 instance = c.browserProcess.value_or(0);
    double greetedAt = c.greetedAt;
    if (!c.windows) {
      greetedAt = std::min(greetedAt, silentSince_.value(instance, greetedAt));
      silentSince_.insert(instance, greetedAt);
    }
    scene.extensions.append({instance, c.bundleID, c.windows, c.incognitoAllowed == true, greetedAt,
                             c.freshListAskedAt, c.freshListPending, c.listsWhenAsked});
  }
  processBrowsers_.removeIf([&](auto entry) { return !instances.contains(entry.key()); });
  graces_.removeIf([&](auto entry) { return !instances.contains(entry.key()); });
  graceAskedAt_.removeIf([&](auto entry) { return !instances.contains(entry.key()); });

  QHash<QString, QHash<qint64, double>> left;
  {
    std::lock_guard lock(stateMutex_);
    deniedGrace_.removeIf([&](qint64 instance) { return !instances.contains(instance); });
    left = leftAt_;
  }
  for (const qint64 instance : std::as_const(instances)) {
    if (withExtension.contains(instance)) continue;
    const std::optional<QString> bundleID = browserOfInstance(instance);
    if (!bundleID) continue;
    BrowserWindowCount::Instance info{*bundleID, BrowserWindowCount::Grace::given, std::nullopt};
    if (const auto wentAway = left.value(*bundleID).constFind(instance); wentAway != left.value(*bundleID).cend())
      info.extensionLeftAt = *wentAway;
    else
      info.grace = graceOf(instance, *bundleID);
    scene.instances.insert(instance, info);
  }

  bool changed = false;
  {
    std::lock_guard lock(stateMutex_);
    changed = count_.judge(scene, now);
  }
  for (const qint64 instance : count_.freshListsWanted()) askFreshList(instance, now);
  if (!changed) return;
  stateChanged_.notify_all();
  emit connectionsChanged();
  NotificationCenter::defaultCenter().post(Notifications::browserExtensionsDidChange);
}

void BrowserExtensionBridge::askFreshList(qint64 instance, double now) {
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
    Connection& c = *it.value();
    if (!c.greeted || !c.windows || !c.listsWhenAsked || c.browserProcess.value_or(0) != instance) continue;
    c.listRequestID = nextID_++;
    c.freshListAskedAt = now;
    c.freshListPending = true;
    it.key()->write(frame(encode(Request{c.listRequestID, Operation::listWindows})));
  }
}

std::optional<UnseenWindow> BrowserExtensionBridge::unseenWindowRefusal(const QString& bundleID) const {
  std::lock_guard lock(stateMutex_);
  return count_.refusal(bundleID, clock_->uptime());
}

bool BrowserExtensionBridge::extensionOffUntilDeveloperMode(const QString& bundleID) {
  RunningInstances instances;
  ProcessFiles files;
  bool known = false;
  const double now = clock_->uptime();
  {
    std::lock_guard lock(stateMutex_);
    if (connected_.contains(bundleID) || !instances_) return false;
    // The browser writes its records a few seconds after it turned the extension off: read again now and then.
    OffReason& reason = offReasons_[bundleID];
    known = reason.untilDeveloperMode;
    if (reason.reading || (reason.readAt > 0 && now - reason.readAt < kOffReasonRecheckSeconds)) return known;
    reason.reading = true;
    instances = instances_;
    files = processFiles_;
  }
  // The records are files the user controls: read on the workers, never on the asking thread.
  workers_.start([this, instances, files, bundleID, now] {
    bool untilDeveloperMode = false;
    for (const BrowserInstance& instance : instances(bundleID))
      if (kelvoExtensionState(instance.processID, bundleID, files) == ChromiumExtensionState::offUntilDeveloperMode)
        untilDeveloperMode = true;
    std::lock_guard lock(stateMutex_);
    offReasons_.insert(bundleID, {untilDeveloperMode, now, false});
  });
  return known;
}

std::optional<UnseenWindow> BrowserExtensionBridge::unseenTabWindow(const QString& bundleID) {
  judgeWindows();
  if (const auto refused = unseenWindowRefusal(bundleID)) return refused;
  std::lock_guard lock(stateMutex_);
  return count_.unseenNow(bundleID);
}

void BrowserExtensionBridge::readFrom(QLocalSocket* socket) {
  const auto connection = connections_.value(socket);
  if (!connection) return;
  connection->reader.append(socket->readAll());
  QByteArray payload;
  for (;;) {
    const FrameReader::Status status = connection->reader.next(&payload);
    if (status == FrameReader::Status::needMore) return;
    if (status == FrameReader::Status::tooLarge) return drop(socket, QStringLiteral("refused a message over 1 MiB"));
    QString error;
    const auto message = parseExtensionMessage(payload, &error);
    if (!message) {
      log(QStringLiteral("refused a message: ") + error);
      continue;
    }
    if (message->kind == ExtensionMessage::Kind::focus) {
      noteFocus(connection, *message);
      continue;
    }
    if (message->kind == ExtensionMessage::Kind::windows) {
      connection->windows = message->windows;
      connection->freshListPending = false;
      silentSince_.remove(connection->browserProcess.value_or(0));
      if (connection->greeted) judgeWindows();
      continue;
    }
    if (message->kind == ExtensionMessage::Kind::hello) {
      if (!connection->greeted) {
        connection->greeted = true;
        connection->greetedAt = clock_->uptime();
        order_.append(socket);
        publishConnected();
      }
      noteFocus(connection, *message);
      continue;
    }
    if (message->id == connection->listRequestID) {
      // Only an extension that does not know the request replies to it: it lists on its own events alone.
      if (!message->ok) {
        connection->listsWhenAsked = false;
        judgeWindows();
      }
      continue;
    }
    const auto pending = connection->pending.take(message->id);
    if (!pending) continue;  // answered too late: its caller gave up
    if (!replyFits(*message, pending->op)) {
      log(QStringLiteral("refused a reply that does not answer its request"));
      pending->answerFrom(ExtensionTabsAnswer::failed(QStringLiteral("The extension gave an answer of the wrong kind")),
                          socket);
      continue;
    }
    if (pending->op == Operation::activeTab) {
      noteFocus(connection, *message);
      pending->unseen = unseenReason(connection->bundleID);  // with what this reply said
      pending->activeAnswerFrom(socket,
                                !message->ok ? ExtensionTabsAnswer::failed(message->error)
                                             : ExtensionTabsAnswer::withText(message->noWindow ? std::nullopt : message->url),
                                message->ok ? message->focused : std::nullopt);
      continue;
    }
    if (!message->ok) {
      pending->answerFrom(ExtensionTabsAnswer::failed(message->error));
    } else if (message->tabs) {
      pending->pages[socket] += *message->tabs;
      const qint64 start = pending->pageStart.value(socket);
      if (message->next && *message->next > start) {
        pending->pageStart.insert(socket, *message->next);
        Request more{nextID_++, Operation::listTabs, {}, {}, 0, 0, *message->next};
        connection->pending.insert(more.id, pending);
        socket->write(frame(encode(more)));
        continue;
      }
      ExtensionTabsAnswer answer;
      answer.tabs = pending->pages.take(socket);
      pending->answerFrom(answer);
    } else if (message->result) {
      pending->answerFrom(ExtensionTabsAnswer::withText(message->result));
    } else {
      pending->answerFrom(ExtensionTabsAnswer::withText(message->noWindow ? std::nullopt : message->url));
    }
  }
}

bool BrowserExtensionBridge::isConnected(const QString& bundleID) const {
  std::lock_guard lock(stateMutex_);
  return connected_.contains(bundleID);
}

void BrowserExtensionBridge::setRunningCheck(RunningInstances instances, Clock* clock) {
  std::lock_guard lock(stateMutex_);
  instances_ = std::move(instances);
  clock_ = clock ? clock : &Clock::shared();
  startedAt_ = clock_->uptime();
  if (desktopWindows_) startWindowChecks();
}

void BrowserExtensionBridge::setConnectGraceSeconds(double seconds) {
  std::lock_guard lock(stateMutex_);
  graceSeconds_ = seconds;
  count_.setConnectGraceSeconds(seconds);
}

void BrowserExtensionBridge::acceptHosts(const QStringList& paths) {
  for (const QString& path : paths)
    if (!path.isEmpty() && !acceptedHosts_.contains(path)) acceptedHosts_.append(path);
}

bool BrowserExtensionBridge::isRefused(const QString& bundleID) const {
  RunningInstances instances;
  // Connected, yet a tab window none of its extensions lists stayed on screen.
  if (isConnected(bundleID)) return unseenWindowRefusal(bundleID).has_value();
  {
    std::lock_guard lock(stateMutex_);
    if (connected_.contains(bundleID)) return false;  // connected meanwhile
    // Quitting does not let it in again: only its extension connecting does.
    if (refusedUntilConnect_.contains(bundleID)) return true;
    if (!instances_ || !remembered_.contains(bundleID)) return false;
    instances = instances_;
  }
  // Looked up outside the lock: it reads /proc.
  const QList<BrowserInstance> running = instances(bundleID);
  std::lock_guard lock(stateMutex_);
  // It may have connected meanwhile.
  if (connected_.contains(bundleID)) return false;
  const double now = clock_->uptime();
  QHash<qint64, double>& left = leftAt_[bundleID];
  QHash<qint64, double> stillRunning;
  bool refused = false;
  std::optional<double> graceFrom;
  for (const BrowserInstance& instance : running) {
    if (const auto it = left.constFind(instance.processID); it != left.cend()) {
      // Its extension went away while it runs on: no quit, no reconnect.
      stillRunning.insert(it.key(), it.value());
      refused = refused || now - it.value() >= kDisconnectSettleSeconds;
      continue;
    }
    // On a desktop whose windows are read, the grace runs from the instance's
    // first tab window on screen (a start on a loaded machine can take long); else from its start.
    double from = std::max(now - instance.runningFor, startedAt_);
    if (judgedByWindows_) {
      const auto first = count_.firstShownAt(instance.processID);
      if (!first) continue;  // no window of it on screen yet
      // One whose profile cannot have Kelvo's extension has no grace to wait out: the short delay only.
      from = deniedGrace_.contains(instance.processID) ? *first - graceSeconds_ + kUnseenWindowRefuseSeconds : *first;
    }
    graceFrom = graceFrom ? std::min(*graceFrom, from) : from;
  }
  left = stillRunning;
  if (graceFrom) {
    // A relaunch goes on with the grace of the instance before it.
    auto previous = unconnected_.find(bundleID);
    if (previous != unconnected_.end() && now - previous->lastSeen > kRelaunchMemorySeconds) {
      unconnected_.erase(previous);
      previous = unconnected_.end();
    }
    if (previous != unconnected_.end()) graceFrom = std::min(*graceFrom, previous->graceFrom);
    unconnected_.insert(bundleID, {*graceFrom, now});
    refused = refused || now - *graceFrom >= graceSeconds_;
  }
  if (refused) refusedUntilConnect_.insert(bundleID);
  return refused;
}

qint32 BrowserExtensionBridge::consentStatus(const QString& bundleID, bool promptIfNeeded, int promptWaitMs) {
  const bool refused = isRefused(bundleID);
  std::unique_lock lock(stateMutex_);
  if (refused && connected_.contains(bundleID)) return -1743;  // waiting would change nothing
  if (!refused && (connected_.contains(bundleID) || remembered_.contains(bundleID))) return 0;
  if (promptIfNeeded && promptWaitMs > 0 &&
      stateChanged_.wait_for(lock, std::chrono::milliseconds(promptWaitMs), [&] { return connected_.contains(bundleID); }))
    return 0;
  return refused ? -1743 : -1744;
}

void BrowserExtensionBridge::send(const QString& bundleID, Request request, const std::shared_ptr<Pending>& pending) {
  {
    std::lock_guard lock(pending->mutex);
    if (pending->abandoned) return;
  }
  // The browser's extensions, most recently connected first: one per profile.
  QList<QLocalSocket*> sockets;
  for (auto it = order_.crbegin(); it != order_.crend(); ++it)
    if (connections_.value(*it)->bundleID == bundleID) sockets.append(*it);
  if (!sockets.isEmpty()) {
    // The active tab is asked of every profile (the one whose window has the
    // focus answers), as are listings and listed tabs (whose ids are unique in
    // the browser); the active tab is redirected by one.
    const bool everyProfile = request.op == Operation::listTabs || request.op == Operation::redirectTab ||
                              request.op == Operation::activeTab;
    if (request.op == Operation::redirectActive) {
      // The profile whose window has the focus, as its extension last said.
      const auto focused = std::find_if(sockets.cbegin(), sockets.cend(),
                                        [this](QLocalSocket* s) { return connections_.value(s)->focused == true; });
      if (focused != sockets.cend()) sockets = {*focused};
    }
    if (!everyProfile) sockets = sockets.mid(0, 1);
    pending->op = request.op;
    pending->outstanding = int(sockets.size());
    if (request.op == Operation::activeTab) {
      pending->unseen = unseenReason(bundleID);
      for (int rank = 0; rank < sockets.size(); ++rank) pending->rankOf.insert(sockets.at(rank), rank);
    }
    for (QLocalSocket* socket : std::as_const(sockets)) {
      request.id = nextID_++;
      connections_.value(socket)->pending.insert(request.id, pending);
      socket->write(frame(encode(request)));
    }
    return;
  }
  if (isRefused(bundleID)) return pending->finish(ExtensionTabsAnswer::refused());
  // The browser quit (its host went first): nothing to read, as with a browser that does not run.
  const auto last = lastBrowserProcess_.constFind(bundleID);
  if (last != lastBrowserProcess_.cend() && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(*last)))
    return pending->finish(ExtensionTabsAnswer::notRunning());
  pending->finish(ExtensionTabsAnswer::notConnected());
}

ExtensionTabsAnswer BrowserExtensionBridge::call(const QString& bundleID, Request request) {
  // Blocking here would keep the reply from ever being read.
  if (QThread::currentThread() == thread())
    return ExtensionTabsAnswer::failed(QStringLiteral("The browser bridge was called on its own thread"));
  auto pending = std::make_shared<Pending>();
  QMetaObject::invokeMethod(
      this, [this, bundleID, request, pending] { send(bundleID, request, pending); }, Qt::QueuedConnection);
  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait_for(lock, std::chrono::milliseconds(replyTimeoutMs_.load()), [&] { return pending->done; })) {
    pending->abandoned = true;
    pending->done = true;
    return ExtensionTabsAnswer::failed(QStringLiteral("The extension did not answer in time"));
  }
  return pending->answer;
}

ExtensionTabsAnswer BrowserExtensionBridge::activeTabURL(const QString& bundleID) {
  return call(bundleID, Request{0, Operation::activeTab, {}, {}, 0, 0});
}

ExtensionTabsAnswer BrowserExtensionBridge::redirectActiveTab(const QString& bundleID, const QString& target,
                                                              const QString& expectedURL) {
  return call(bundleID, Request{0, Operation::redirectActive, expectedURL, target, 0, 0});
}

ExtensionTabsAnswer BrowserExtensionBridge::allTabs(const QString& bundleID) {
  return call(bundleID, Request{0, Operation::listTabs, {}, {}, 0, 0});
}

ExtensionTabsAnswer BrowserExtensionBridge::redirectTab(const QString& bundleID, qint64 windowID, qint64 tabID,
                                                        const QString& target, const QString& expectedURL) {
  return call(bundleID, Request{0, Operation::redirectTab, expectedURL, target, windowID, tabID});
}
