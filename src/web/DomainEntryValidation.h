#pragma once
// The check of a typed website, shared by the menu's website rows, the running
// session's website entry and the preset dialog.
#include <QString>

struct DomainEntryValidation {
  enum class Kind { valid, invalid };
  Kind kind = Kind::invalid;
  QString value;  // the normalised domain when valid, else the message to show

  // The documentation domain named in the messages and the entry row's placeholder.
  static inline const QString kExampleDomain = QStringLiteral("example.com");

  static DomainEntryValidation valid(QString domain) { return {Kind::valid, std::move(domain)}; }
  static DomainEntryValidation invalid(QString message) { return {Kind::invalid, std::move(message)}; }
  bool isValid() const { return kind == Kind::valid; }
  bool operator==(const DomainEntryValidation&) const = default;

  static DomainEntryValidation validate(const QString& text);
};

// The answer of a website entry row's commit: shown under the field when rejected.
struct DomainEntryCommitResult {
  bool accepted = false;
  QString message;

  static DomainEntryCommitResult accept() { return {true, {}}; }
  static DomainEntryCommitResult rejected(QString message) { return {false, std::move(message)}; }
  bool operator==(const DomainEntryCommitResult& other) const {
    return accepted == other.accepted && (accepted || message == other.message);
  }
};
