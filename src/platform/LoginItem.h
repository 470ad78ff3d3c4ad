#pragma once
// The program as a login item: whether the desktop opens it when the user
// signs in, and the calls that change that. Status is read afresh on every
// call; the desktop's record is the only truth.
//
// Live: an XDG autostart entry (platform/linux/XdgAutostartLoginItem.h).
// Tests run that one against a temporary folder.
#include <QString>
#include <memory>

class LoginItem {
 public:
  // Only `enabled` opens the program at login; the others are kept apart so a
  // caller can tell an entry the desktop will skip from no entry at all.
  enum class Status { enabled, notRegistered, requiresApproval, notFound };

  virtual ~LoginItem() = default;
  virtual Status status() const = 0;
  // Whether any record of the item exists, whatever its status.
  virtual bool hasEntry() const = 0;
  // Each answers an empty text, or what went wrong.
  virtual QString registerItem() = 0;
  // Removes every record of the item; nothing to remove is a success.
  virtual QString unregisterItem() = 0;

  static LoginItem& shared();
  static void setShared(std::shared_ptr<LoginItem> item);
};
