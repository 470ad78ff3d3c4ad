#include "platform/linux/AppIdentity.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopExec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Source = ResolvedAppIdentity::Source;


QString stem(const QString& id) {
  return id.endsWith(QLatin1String(".desktop")) ? id.left(id.size() - 8) : id;
}

QList<QByteArray> nulSeparated(const QByteArray& data) {
  QList<QByteArray> parts = data.split('\0');
  while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  return parts;
}

QHash<QByteArray, QByteArray> environment(const QByteArray& data) {
  QHash<QByteArray, QByteArray> env;
  for (const QByteArray& line : nulSeparated(data)) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq);
    if (!env.contains(key)) env.insert(key, line.mid(eq + 1));
  }
  return env;
}

// Application ids come from files other programs wrote; only plain ids are used.
bool isPlainId(const QString& id) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]{0,254}$"));
  return re.match(id).hasMatch();
}

std::optional<DesktopEntryRef> entryWithId(const QList<DesktopEntryRef>& entries, const QString& id) {
  const QString wanted = stem(id);
  for (const auto& e : entries)
    if (stem(e.id) == wanted) return e;
  return std::nullopt;
}

ResolvedAppIdentity identity(const QString& candidateId, const QList<DesktopEntryRef>& entries, Source source) {
  ResolvedAppIdentity r;
  r.source = source;
  r.entry = entryWithId(entries, candidateId);
  r.desktopId = r.entry ? r.entry->id : candidateId;
  return r;
}

ResolvedAppIdentity identity(const DesktopEntryRef& entry, Source source) {
  ResolvedAppIdentity r;
  r.source = source;
  r.entry = entry;
  r.desktopId = entry.id;
  return r;
}

// The value of `key` in `[group]` of an ini-like file (.flatpak-info).
QString iniValue(const QByteArray& data, const QByteArray& group, const QByteArray& key) {
  bool inGroup = false;
  for (QByteArray line : data.split('\n')) {
    line = line.trimmed();
    if (line.startsWith('[')) {
      inGroup = line == '[' + group + ']';
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq > 0 && line.left(eq).trimmed() == key) return QString::fromUtf8(line.mid(eq + 1).trimmed());
  }
  return {};
}

}  // namespace

AppIdentityResolver::AppIdentityResolver(ProcessFiles files, DesktopEntrySource entries,
                                         std::function<QString(const QString&)> findExecutable)
    : files_(std::move(files)), entries_(std::move(entries)), findExecutable_(std::move(findExecutable)) {
  if (!findExecutable_) findExecutable_ = [](const QString& name) { return QStandardPaths::findExecutable(name); };
}

QString AppIdentityResolver::desktopIdForPath(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const QString marker = QStringLiteral("/applications/");
  const qsizetype at = clean.lastIndexOf(marker);
  if (at >= 0) return DesktopEntries::desktopFileId(clean.mid(at + marker.size()));
  return QFileInfo(clean).fileName();
}

QList<DesktopEntryRef> AppIdentityResolver::installedEntries(const QStringList& directories,
                                                             const QStringList& localeCandidates) {
  QList<DesktopEntryRef> out;
  for (const auto& found : DesktopEntries::scan(directories, localeCandidates)) {
    const DesktopEntry& e = found.entry;
    if (!e.isApplication() || e.hidden()) continue;
    out.append({found.id, found.path, e.name(), e.string(u"Exec"), e.string(u"TryExec"), e.string(u"StartupWMClass"),
                e.string(u"Path")});
  }
  return out;
}

QList<DesktopEntryRef> AppIdentityResolver::installedEntries() {
  return installedEntries(DesktopEntries::applicationDirectories(), DesktopEntry::userLocaleCandidates());
}

std::optional<ResolvedAppIdentity> AppIdentityResolver::resolve(qint32 pid, const QList<WindowClass>& classes) const {
  const QList<DesktopEntryRef> entries = entries_ ? entries_() : QList<DesktopEntryRef>{};
  if (auto r = fromEnvironment(pid, entries)) return r;
  if (auto r = fromSandbox(pid, entries)) return r;
  if (auto r = fromWindowClass(classes, entries)) return r;
  return fromExecutable(pid, entries);
}

std::optional<ResolvedAppIdentity> AppIdentityResolver::fromEnvironment(qint32 pid,
                                                                        const QList<DesktopEntryRef>& entries) const {
  const auto data = files_.read ? files_.read(pid, QStringLiteral("environ")) : std::nullopt;
  if (!data) return std::nullopt;
  const auto env = environment(*data);

  QStringList hints;
  // Children inherit the launcher's variable; its pid says whom it was meant for.
  const QByteArray launchedPid = env.value("GIO_LAUNCHED_DESKTOP_FILE_PID");
  if (launchedPid.isEmpty() || launchedPid.toLongLong() == pid)
    hints << QString::fromUtf8(env.value("GIO_LAUNCHED_DESKTOP_FILE"));
  hints << QString::fromUtf8(env.value("BAMF_DESKTOP_FILE_HINT"));

  for (const QString& hint : hints) {
    if (!hint.startsWith(u'/') || !hint.endsWith(QLatin1String(".desktop"))) continue;
    const QString clean = QDir::cleanPath(hint);
    for (const auto& e : entries)
      if (!e.path.isEmpty() && QDir::cleanPath(e.path) == clean) return identity(e, Source::launchEnvironment);
    const QString id = desktopIdForPath(clean);
    if (isPlainId(id)) return identity(id, entries, Source::launchEnvironment);
  }
  return std::nullopt;
}

std::optional<ResolvedAppIdentity> AppIdentityResolver::fromSandbox(qint32 pid,
                                                                    const QList<DesktopEntryRef>& entries) const {
  if (!files_.read) return std::nullopt;
  if (const auto info = files_.read(pid, QStringLiteral("root/.flatpak-info"))) {
    const QString app = iniValue(*info, "Application", "name");
    if (isPlainId(app)) return identity(app + QStringLiteral(".desktop"), entries, Source::sandbox);
  }
  if (const auto cgroup = files_.read(pid, QStringLiteral("cgroup"))) {
    // snapd runs each app in a unit "snap.<snap>.<app>[.-]<uuid>.scope" (or
    // "snap.<snap>.<app>.service"); its entry is "<snap>_<app>.desktop".
    static const QRegularExpression re(QStringLiteral(
        "(?:^|/)snap\\.([A-Za-z0-9][A-Za-z0-9_+-]*)\\.([A-Za-z0-9][A-Za-z0-9-]*?)"
        "(?:[.-][0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})?\\.(?:scope|service)(?:$|/)"));
    for (const QByteArray& line : cgroup->split('\n')) {
      const qsizetype colon = line.lastIndexOf(':');
      const auto m = re.match(QString::fromUtf8(line.mid(colon + 1)));
      if (!m.hasMatch()) continue;
      const QString id = m.captured(1) + u'_' + m.captured(2);
      if (isPlainId(id)) return identity(id + QStringLiteral(".desktop"), entries, Source::sandbox);
    }
  }
  return std::nullopt;
}

std::optional<ResolvedAppIdentity> AppIdentityResolver::fromWindowClass(const QList<WindowClass>& classes,
                                                                        const QList<DesktopEntryRef>& entries) const {
  if (classes.isEmpty()) return std::nullopt;
  // StartupWMClass names the class exactly; the class is the better key, the instance the fallback.
  for (auto field : {&WindowClass::className, &WindowClass::instance})
    for (const auto& c : classes) {
      const QString& value = c.*field;
      if (value.isEmpty()) continue;
      for (const auto& e : entries)
        if (!e.startupWMClass.isEmpty() && e.startupWMClass == value) return identity(e, Source::windowClass);
    }
  // Many toolkits set the class from the desktop id; case differs often.
  for (auto field : {&WindowClass::className, &WindowClass::instance})
    for (const auto& c : classes) {
      const QString value = (c.*field).toLower();
      if (value.isEmpty()) continue;
      for (const auto& e : entries)
        if (stem(e.id).toLower() == value) return identity(e, Source::windowClass);
    }
  return std::nullopt;
}

QString AppIdentityResolver::canonicalProgram(const QString& program) const {
  if (program.isEmpty()) return {};
  const QString path = program.startsWith(u'/') ? program : findExecutable_(program);
  if (path.isEmpty()) return {};
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

std::optional<ResolvedAppIdentity> AppIdentityResolver::fromExecutable(qint32 pid,
                                                                       const QList<DesktopEntryRef>& entries) const {
  auto exe = files_.executable ? files_.executable(pid) : std::nullopt;
  if (!exe || exe->isEmpty()) return std::nullopt;
  QString exePath = *exe;
  const QString deleted = QStringLiteral(" (deleted)");
  if (exePath.endsWith(deleted)) exePath.chop(deleted.size());
  const QString canonicalExe = QFileInfo(exePath).canonicalFilePath().isEmpty()
                                   ? QDir::cleanPath(exePath)
                                   : QFileInfo(exePath).canonicalFilePath();

  QList<DesktopEntryRef> matches;
  for (const auto& e : entries) {
    const auto program = DesktopExec::program(e.exec);
    if ((program && canonicalProgram(*program) == canonicalExe) || canonicalProgram(e.tryExec) == canonicalExe)
      matches.append(e);
  }
  if (matches.isEmpty()) return std::nullopt;
  if (matches.size() == 1) return identity(matches.first(), Source::executable);

  // One program behind several entries (an interpreter, a launcher): keep the
  // entries whose fixed arguments the process was started with.
  const auto cmdlineData = files_.read ? files_.read(pid, QStringLiteral("cmdline")) : std::nullopt;
  if (!cmdlineData) return std::nullopt;
  QStringList cmdline;
  for (const QByteArray& a : nulSeparated(*cmdlineData)) cmdline << QString::fromUtf8(a);
  QList<DesktopEntryRef> narrowed;
  for (const auto& e : matches) {
    const auto args = DesktopExec::parse(e.exec);
    if (!args || args->size() < 2 || args->size() > cmdline.size()) continue;
    bool same = true;
    for (qsizetype i = 1; i < args->size() && same; ++i) same = args->at(i) == cmdline.at(i);
    if (same) narrowed.append(e);
  }
  if (narrowed.size() == 1) return identity(narrowed.first(), Source::executable);
  return std::nullopt;  // still ambiguous: better no answer than a wrong one
}

