#include "ui/kit/LineIcons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <functional>

namespace LineIcons {

const QSet<QString>& names() {
  static const QSet<QString> set = [] {
    QSet<QString> result;
    const QStringList files =
        QDir(QStringLiteral(":/kelvo/icons/regular")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString& file : files) result.insert(file.chopped(4));
    return result;
  }();
  return set;
}

const QList<std::pair<QString, QString>>& aliases() {
  static const QList<std::pair<QString, QString>> table = [] {
    static const char* const rows[][2] = {
        {"circle.lefthalf.filled", "circle-half"},
        {"person.fill", "user"},
        {"person", "user"},
        {"person.circle", "user-circle"},
        {"person.crop.circle", "user-circle"},
        {"bolt", "lightning"},
        {"bolt.fill", "lightning"},
        {"sparkles", "magic-wand"},
        {"wand.and.stars", "magic-wand"},
        {"gearshape", "sliders-horizontal"},
        {"power", "power"},
        {"arrow.triangle.2.circlepath", "arrows-clockwise"},
        {"calendar.badge.clock", "calendar-dots"},
        {"play.fill", "play"},
        {"pause.fill", "pause"},
        {"pause", "pause"},
        {"stop.fill", "stop"},
        {"stop", "stop"},
        {"checkmark", "check"},
        {"checkmark.circle", "check-circle"},
        {"checkmark.circle.fill", "check-circle"},
        {"info.circle.fill", "info"},
        {"info.circle", "info"},
        {"exclamationmark.triangle.fill", "warning"},
        // Without this row a warning would fall back to a plain circle.
        {"exclamationmark.triangle", "warning"},
        {"xmark.octagon.fill", "warning-octagon"},
        {"xmark", "x"},
        {"xmark.circle.fill", "x-circle"},
        {"plus", "plus"},
        {"plus.circle", "plus-circle"},
        {"pencil", "pencil-simple"},
        {"house", "house"},
        {"clock", "clock"},
        {"slider.horizontal.3", "sliders-horizontal"},
        {"timer", "timer"},
        {"chevron.down", "caret-down"},
        {"chevron.left", "caret-left"},
        {"chevron.right", "caret-right"},
        {"chevron.right.2", "caret-double-right"},
        {"app", "app-window"},
        {"app.badge", "app-window"},
        {"nosign", "prohibit"},
        {"target", "crosshair"},
        {"link.badge.plus", "link-simple"},
        {"flame", "fire"},
        {"safari", "browser"},
        // The Command key is a Mac's; shortcuts here are Ctrl's.
        {"command", "keyboard"},
        {"key", "key"},
        {"flash", "lightning"},
        {"edit-pencil", "pencil-simple"},
        {"search", "magnifying-glass"},
        {"fire-flame", "fire"},
        {"app.dashed", "rectangle-dashed"},
        {"a.circle", "app-window"},
        {"bell.badge", "bell-ringing"},
        {"bell", "bell-ringing"},
        {"speaker.wave.2", "speaker-high"},
        {"speaker.wave.2.fill", "speaker-high"},
        {"arrow.left", "arrow-left"},
        {"arrowshape.up.fill", "arrow-up"},
        {"arrow.uturn.left.circle.fill", "arrow-counter-clockwise"},
        {"figure.stand", "person-simple"},
        {"folder.fill", "folder"},
        {"hand.raised.fill", "hand-palm"},
        {"lock.shield", "shield"},
        {"checkmark.shield", "shield-check"},
        {"square.and.arrow.up", "share"},
        {"magnifyingglass", "magnifying-glass"},
        {"chevron.left.slash.chevron.right", "code"},
        {"paintbrush", "paint-brush"},
        {"bubble.left.and.bubble.right", "chats-circle"},
        {"square.grid.2x2", "squares-four"},
        {"square.grid.2x2.fill", "squares-four"},
        {"eye.slash", "eye-slash"},
        {"face.smiling", "smiley"},
        {"envelope", "envelope"},
        {"note.text", "file-text"},
        {"paperplane.fill", "paper-plane-tilt"},
        {"gearshape.fill", "gear-six"},
        {"terminal.fill", "terminal-window"},
        {"music.note", "music-note"},
        {"cloud.fill", "cloud"},
        {"cursorarrow", "cursor-click"},
        {"rectangle", "rectangle"},
        {"arrow.right", "arrow-right"},
        {"minus", "minus"},
        {"textformat", "text-t"},
        {"photo", "image"},
        {"book", "book-open"},
        {"clock.arrow.circlepath", "clock-counter-clockwise"},
        {"puzzlepiece.extension", "puzzle-piece"},
        {"ellipsis", "dots-three"},
        {"return", "key-return"},
        {"sun.max", "sun"},
        {"chart.bar", "chart-bar"},
        {"message", "chat-circle-dots"},
        {"globe", "globe"},
        {"archery-match", "crosshair"},
        {"terminal", "terminal-window"},
        {"design-nib", "paint-brush"},
        {"chat-bubble", "chats-circle"},
    };
    QList<std::pair<QString, QString>> list;
    for (const auto& row : rows) list.append({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
    return list;
  }();
  return table;
}

namespace {

QString resolveWith(const QString& name, const std::function<bool(const QString&)>& isIcon) {
  static const QHash<QString, QString> byKey = [] {
    QHash<QString, QString> hash;
    for (const auto& [key, icon] : aliases()) hash.insert(key, icon);
    return hash;
  }();
  const QString candidate = byKey.value(name, name);
  if (isIcon(candidate)) return candidate;
  QString second = candidate;
  second.remove(QStringLiteral(".fill"));
  second.replace(u'.', u'-');
  if (isIcon(second)) return second;
  return QStringLiteral("circle");
}

}  // namespace

QString resolve(const QString& name, const QSet<QString>& names) {
  return resolveWith(name, [&names](const QString& icon) { return names.contains(icon); });
}

// One look-up in the resources per name: listing the whole set (some
// thousands of files) costs more than the menu that asks.
QString resolve(const QString& name) {
  return resolveWith(name, [](const QString& icon) {
    return !icon.isEmpty() && !icon.contains(u'/') && QFile::exists(resourcePath(icon, KelvoIconWeight::Regular));
  });
}

QString resourcePath(const QString& iconName, KelvoIconWeight::Weight weight) {
  switch (weight) {
    case KelvoIconWeight::Bold: return QStringLiteral(":/kelvo/icons/bold/%1-bold.svg").arg(iconName);
    case KelvoIconWeight::Fill: return QStringLiteral(":/kelvo/icons/fill/%1-fill.svg").arg(iconName);
    case KelvoIconWeight::Duotone: return QStringLiteral(":/kelvo/icons/duotone/%1-duotone.svg").arg(iconName);
    case KelvoIconWeight::Regular: break;
  }
  return QStringLiteral(":/kelvo/icons/regular/%1.svg").arg(iconName);
}

QByteArray tintedSvg(const QString& iconName, KelvoIconWeight::Weight weight, const QColor& colour) {
  QFile file(resourcePath(iconName, weight));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray svg = file.readAll();
  // The set draws in currentColor; the duotone's second tone is the same ink at 0.2 opacity.
  const QByteArray ink = colour.name(QColor::HexRgb).toLatin1();
  svg.replace("currentColor", ink);
  if (colour.alphaF() < 1.0) {
    svg.replace("<svg ", "<svg opacity=\"" + QByteArray::number(colour.alphaF()) + "\" ");
  }
  return svg;
}

}  // namespace LineIcons
