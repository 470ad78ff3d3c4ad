#pragma once
// The words of the program's texts that name the Mac platform or its settings
// places, with what a Linux user reads instead. Texts are written with the
// Mac words and pass through adapt() where they are made for the user; the
// rest of each sentence stays as written. Stored values and identifiers never
// go through here.
#include <QList>
#include <QString>
#include <QStringList>

namespace PlatformWording {

struct Term {
  QString mac;
  QString here;
};

// In the order adapt() applies them: a longer phrase before a shorter one it contains.
const QList<Term>& table();

// `text` with every term of the table replaced; a replacement that opens a
// sentence starts with a capital letter.
QString adapt(const QString& text);

// The operating system's name where a value names the platform to a service
// ("macOS" in the Mac texts).
QString operatingSystemName();

// "A", "A or B", "A, B, or C": the names as one English list.
QString orList(const QStringList& names);

}  // namespace PlatformWording
