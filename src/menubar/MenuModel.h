#pragma once
// The menu the builder fills: a plain tree of rows, so the layouts can be
// built and compared without a display. The live form mirrors it into a QMenu.
#include "web/DomainEntryValidation.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class MenuModel;

struct MenuModelItem {
  QString title;
  bool enabled = true;
  bool checked = false;
  // One of a choice: checkable even while it is not the chosen one.
  bool checkable = false;
  QString image;           // an icon key (a bundle identifier or a domain), empty for none
  QString keyEquivalent;   // with the Command modifier, mapped to Ctrl in the live form
  QVariant representedObject;
  std::shared_ptr<MenuModel> submenu;
  bool isSeparator = false;
  QString customRow;       // names the row view a live row draws in place of its title
  std::function<void()> action;

  // What a custom row reports back (each row kind uses its own). A row never
  // changes a store itself; the builder does in these callbacks.
  std::function<void()> onToggle;  // an application check row, after it flipped `checked`
  std::function<void()> onRemove;  // a website row's remove button
  std::function<DomainEntryCommitResult(const QString& trimmed)> onCommit;  // the website entry row
  std::function<void(qint64 seconds)> onSet;                               // the duration row
  std::function<void(double volume)> onVolumeChanged;                      // the sounds volume row
  QString placeholder;  // entry rows
  QString buttonTitle;  // entry rows
  qint64 seconds = 0;   // the duration row's current choice
  std::optional<QUrl> iconURL;  // a website row's icon address

  static std::shared_ptr<MenuModelItem> separator() {
    auto item = std::make_shared<MenuModelItem>();
    item->isSeparator = true;
    return item;
  }
};
using MenuModelItemPtr = std::shared_ptr<MenuModelItem>;

class MenuModel {
 public:
  explicit MenuModel(QString title = {}) : title_(std::move(title)) {}

  const QString& title() const { return title_; }
  const std::vector<MenuModelItemPtr>& items() const { return items_; }
  MenuModelItemPtr add(MenuModelItemPtr item) {
    items_.push_back(item);
    return item;
  }
  MenuModelItemPtr addItem(const QString& title, bool enabled = true, std::function<void()> action = {}) {
    auto item = std::make_shared<MenuModelItem>();
    item->title = title;
    item->enabled = enabled;
    item->action = std::move(action);
    return add(item);
  }
  void addSeparator() { add(MenuModelItem::separator()); }
  void insert(std::size_t index, MenuModelItemPtr item) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(item));
  }
  void removeAt(std::size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void removeAll() { items_.clear(); }
  void remove(const MenuModelItemPtr& item) { std::erase(items_, item); }
  // Index of the first row drawn by this custom row kind, or the row count.
  std::size_t indexOfCustomRow(const QString& kind) const;

  // Told when rows are inserted or removed in place (an open submenu that
  // changes under the pointer without a rebuild).
  std::function<void()> onChangedInPlace;

  // Delegate calls: the lazy fill before the menu shows (`needsUpdate`), and
  // for the root menu opening, closing and highlight.
  std::function<void(MenuModel&)> needsUpdate;
  void aboutToShow() {
    if (needsUpdate) needsUpdate(*this);
  }

  // One line per row, indented by depth: the title, then "[off]" for a
  // disabled row, "[x]" for a ticked one, "-" for a separator. Submenus that
  // fill lazily are shown as they stand.
  QStringList dump(int depth = 0) const;

 private:
  QString title_;
  std::vector<MenuModelItemPtr> items_;
};
