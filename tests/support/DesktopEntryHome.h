#pragma once
// A throw-away home whose only desktop entries are the ones a test writes:
// HOME and the XDG data folders point into it while it lives, so the
// program's own desktop-entry lookups find those and nothing installed.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

class DesktopEntryHome {
 public:
  DesktopEntryHome()
      : oldHome_(qgetenv("HOME")), oldDataHome_(qgetenv("XDG_DATA_HOME")), oldDataDirs_(qgetenv("XDG_DATA_DIRS")) {
    QDir().mkpath(home_.filePath(QStringLiteral("share/applications")));
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("share")).toUtf8());
    qputenv("XDG_DATA_DIRS", home_.filePath(QStringLiteral("nothing")).toUtf8());
  }
  ~DesktopEntryHome() {
    qputenv("HOME", oldHome_);
    qputenv("XDG_DATA_HOME", oldDataHome_);
    qputenv("XDG_DATA_DIRS", oldDataDirs_);
  }
  DesktopEntryHome(const DesktopEntryHome&) = delete;
  DesktopEntryHome& operator=(const DesktopEntryHome&) = delete;

  bool isValid() const { return home_.isValid(); }

  // Writes <id>.desktop for an application named `name` whose icon is a
  // 64-pixel square of `iconColour`.
  bool addApp(const QString& id, const QString& name, const QString& exec, const QColor& iconColour) {
    QImage art(64, 64, QImage::Format_ARGB32);
    art.fill(iconColour);
    const QString icon = home_.filePath(id + QStringLiteral(".png"));
    if (!art.save(icon)) return false;
    QFile entry(home_.filePath(QStringLiteral("share/applications/") + id + QStringLiteral(".desktop")));
    if (!entry.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() +
                            "\nIcon=" + icon.toUtf8() + "\n";
    return entry.write(text) == text.size();
  }

 private:
  QTemporaryDir home_;
  QByteArray oldHome_, oldDataHome_, oldDataDirs_;
};
