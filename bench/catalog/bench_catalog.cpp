// Times a scan of 2,000 generated desktop entries against a bare directory walk
// that reads the same files, and prints the ratio (target: at most 1.5x).
// Also shows that starting the background scan costs the main thread nothing.
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/InstalledAppsSource.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/linux/DesktopEntryAppsSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 2000;
constexpr int kRounds = 21;

const char* const kLocales[] = {"ar", "ca", "cs", "da", "de", "el", "es", "fi", "fr", "he", "hu", "it",
                                "ja", "ko", "nl", "pl", "pt_BR", "ru", "sv", "tr", "uk", "zh_CN"};

// A desktop file of the size and shape of a typical translated application.
QByteArray desktopFile(int i) {
  QByteArray out = "[Desktop Entry]\nType=Application\n";
  out += "Name=Application " + QByteArray::number(i) + "\n";
  out += "GenericName=Tool\nComment=Does the work of application " + QByteArray::number(i) + "\n";
  for (const char* l : kLocales) {
    out += "Name[" + QByteArray(l) + "]=Anwendung " + QByteArray::number(i) + " (" + l + ")\n";
    out += "Comment[" + QByteArray(l) + "]=Erledigt die Arbeit\\sder Anwendung " + QByteArray::number(i) + "\n";
  }
  out += "Keywords=work;tool;app" + QByteArray::number(i) + ";\n";
  out += "Exec=/usr/bin/app" + QByteArray::number(i) + " %U\nIcon=app" + QByteArray::number(i) + "\n";
  out += "Terminal=false\nCategories=Utility;Office;\nStartupNotify=true\n";
  if (i % 10 == 0) out += "NoDisplay=true\n";
  out += "\n[Desktop Action new-window]\nName=New Window\nExec=/usr/bin/app" + QByteArray::number(i) + " --new\n";
  return out;
}

// Three folders in the proportions of a real system; one in ten files in a subfolder.
QStringList generateTree(const QString& root) {
  const QStringList folders{root + "/home/applications", root + "/flatpak/applications", root + "/usr/applications"};
  for (int i = 0; i < kEntries; ++i) {
    const QString folder = folders[i < 100 ? 0 : i < 300 ? 1 : 2];
    const QString rel = (i % 10 == 3) ? QString("vendor%1/app%2.desktop").arg(i % 7).arg(i)
                                      : QString("org.example.App%1.desktop").arg(i);
    const QString path = folder + u'/' + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(desktopFile(i));
  }
  return folders;
}

// The floor: list every file and read it whole, nothing more.
qint64 bareWalk(const QStringList& folders) {
  qint64 bytes = 0;
  for (const auto& folder : folders) {
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) bytes += f.readAll().size();
    }
  }
  return bytes;
}

// For reference: the same walk on raw system calls (readdir, openat, read), the
// way the scan itself walks, so the parse and classification cost stands alone.
qint64 rawWalkFolder(int folderFd) {
  DIR* dir = ::fdopendir(folderFd);
  if (!dir) {
    ::close(folderFd);
    return 0;
  }
  qint64 bytes = 0;
  std::vector<QByteArray> subfolders;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR) {
      subfolders.emplace_back(e->d_name);
      continue;
    }
    const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[16 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes += n;
    ::close(fd);
  }
  for (const auto& name : subfolders) {
    const int sub = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub >= 0) bytes += rawWalkFolder(sub);
  }
  ::closedir(dir);
  return bytes;
}

qint64 rawWalk(const QStringList& folders) {
  qint64 bytes = 0;
  for (const auto& folder : folders) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) bytes += rawWalkFolder(fd);
  }
  return bytes;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QStringList folders = generateTree(dir.path());
  const auto source = std::make_shared<DesktopEntryAppsSource>(folders, QStringList{"de_DE", "de"},
                                                               QSet<QString>{"org.example.App7.desktop"});

  // Warm the page cache for both, then alternate so that neither gains from order.
  const qint64 bytes = bareWalk(folders);
  qsizetype listed = InstalledAppsCatalog::scanInstalledApps(*source).size();
  rawWalk(folders);
  std::vector<double> walkMs, rawMs, scanMs;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer t;
    t.start();
    bareWalk(folders);
    walkMs.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    rawWalk(folders);
    rawMs.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    listed = InstalledAppsCatalog::scanInstalledApps(*source).size();
    scanMs.push_back(t.nsecsElapsed() / 1e6);
  }
  const double walk = median(walkMs), raw = median(rawMs), scan = median(scanMs);
  std::printf("entries: %d files, %lld bytes; listed after classification: %lld\n", kEntries,
              static_cast<long long>(bytes), static_cast<long long>(listed));
  std::printf("bare walk and read: %.2f ms (median of %d)\n", walk, kRounds);
  std::printf("catalogue scan:     %.2f ms (median of %d)\n", scan, kRounds);
  std::printf("ratio scan/walk:    %.2fx (target at most 1.50x)\n", scan / walk);
  std::printf("for reference, the walk on raw system calls: %.2f ms; scan/raw walk %.2fx\n", raw, scan / raw);

  // The main thread only starts the scan; the result arrives through its event loop.
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  InstalledAppsCatalog catalog(defaults, center, source);
  QEventLoop loop;
  QObject::connect(&catalog, &InstalledAppsCatalog::appsChanged, &loop, &QEventLoop::quit);
  QElapsedTimer t;
  t.start();
  catalog.loadIfNeeded();
  const double startUs = t.nsecsElapsed() / 1e3;
  loop.exec();
  std::printf("loadIfNeeded returned after %.1f us; the result was installed %.2f ms later\n", startUs,
              t.nsecsElapsed() / 1e6 - startUs / 1e3);
  return 0;
}
