#pragma once
// A desktop entry's Exec value as an argument list. Quoting follows the
// desktop-entry format (double quotes with \" \` \$ \\ escapes; single quotes
// and backslash escapes outside quotes as entries in the wild use them), and
// every field code is dropped: we start applications without files or URLs.
// The result is run directly, never through a shell.
#include <QString>
#include <QStringList>
#include <optional>

namespace DesktopExec {

// The arguments, program first; none when the value is malformed (an open
// quote, a trailing backslash, an unknown field code) or names no program.
// Expects the value as a desktop-entry reader returns it, with the string
// escapes (\s \n \t \r \\) already undone.
std::optional<QStringList> parse(const QString& exec);

// The program of an Exec value: its first argument, or none.
std::optional<QString> program(const QString& exec);

}  // namespace DesktopExec
