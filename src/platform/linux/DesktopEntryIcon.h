#pragma once
// Icons named by a desktop entry's Icon value.
#include <QIcon>
#include <QString>

namespace DesktopEntryIcon {

// What an Icon value names, decided without touching the icon theme (any thread).
struct Source {
  enum Kind { None, File, ThemeName };
  Kind kind = None;
  QString text;  // the absolute file path or the theme icon name
};
// An absolute path names a file. Anything else is an icon-theme name: a legacy
// image extension (.png, .svg, .svgz, .xpm) is dropped, and a name that still
// holds a '/' or a backslash names nothing, since the theme lookup would turn it
// into a path outside the theme's folders.
Source source(const QString& iconValue);

// The generic icon shown for an application whose own icon cannot be found.
inline constexpr const char* kGenericApplicationIcon = "application-x-executable";

// GUI thread only. The icon for an Icon value: the image file (only a regular
// file) or the theme icon; when that gives nothing, the generic application
// icon; a null icon when there is not even that.
QIcon make(const QString& iconValue);

}  // namespace DesktopEntryIcon
