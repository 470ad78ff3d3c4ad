// The website rows of the Quick Focus and Block Website submenus: added and
// removed in place, so the open submenu and its entry field stay put.
#include "menubar/MenuBuilder.h"
#include "menubar/MenuRows.h"
#include "web/DomainNormalizer.h"

namespace {
const QString kNoWebsites = QStringLiteral("No websites blocked");

// The title alone does not decide: the row must also be disabled and have neither a custom row
// kind nor a represented object, both of which makeBlockedDomainRow sets on a website row.
bool isPlaceholder(const MenuModelItem& item) {
  return item.title == kNoWebsites && !item.enabled && item.customRow.isEmpty() && !item.representedObject.isValid();
}

// Any state but idle counts as a session, so the saved list is then not the first place to change.
bool isRunningSession(const MenuServices& s) { return s.state() != MenuServices::State::idle; }
}  // namespace

// The outcome's value depends on its kind: the domain to show for added, the message for rejected,
// and nothing for alreadyBlocked.
MenuWebsiteCommands::AddOutcome MenuWebsiteCommands::add(const QString& text, const MenuServices& s) {
  using Kind = AddOutcome::Kind;
  if (isRunningSession(s) && s.addBlockedWebsiteDuringSession) {
    const auto result = s.addBlockedWebsiteDuringSession(text);
    switch (result.kind) {
      case MenuSessionWebsiteResult::Kind::added: return {Kind::added, result.value};
      case MenuSessionWebsiteResult::Kind::alreadyBlocked: return {Kind::alreadyBlocked, {}};
      case MenuSessionWebsiteResult::Kind::invalid:
      case MenuSessionWebsiteResult::Kind::blockingUnavailable: return {Kind::rejected, result.value};
      // This leaves only the switch: when the session turns out not to be running, the text goes
      // on to the saved list below, as it would in the idle state.
      case MenuSessionWebsiteResult::Kind::noRunningSession: break;
    }
  }
  const auto validation = DomainEntryValidation::validate(text);
  if (!validation.isValid()) return {Kind::rejected, validation.value};
  // Saving takes the whole set, so the present domains are read first and the new one is put among
  // them.
  QSet<QString> domains;
  for (const auto& d : s.blockedDomains()) domains.insert(d);
  if (domains.contains(validation.value)) return {Kind::alreadyBlocked, {}};
  domains.insert(validation.value);
  s.saveBlockedDomains(domains);
  return {Kind::added, validation.value};
}

// During a session only the session callback decides, and a missing callback gives false. Unlike
// add, there is no way on from here to the saved list.
bool MenuWebsiteCommands::remove(const QString& domain, const MenuServices& s) {
  if (isRunningSession(s)) return s.removeBlockedWebsiteDuringSession && s.removeBlockedWebsiteDuringSession(domain);
  const auto normalized = DomainNormalizer::normalize(domain);
  if (!normalized) return false;
  QSet<QString> domains;
  for (const auto& d : s.blockedDomains()) domains.insert(d);
  // QSet::remove tells whether the domain was there, so nothing is saved when the list would not
  // change.
  if (!domains.remove(*normalized)) return false;
  s.saveBlockedDomains(domains);
  return true;
}

void MenuBuilder::addWebsiteRows(const std::shared_ptr<MenuModel>& menu) {
  const QStringList domains = s_.blockedDomains();
  for (const auto& domain : domains) {
    // A stored entry that does not normalise still gets a row, in lower case.
    const QString shown = DomainNormalizer::normalize(domain).value_or(domain.toLower());
    menu->add(makeBlockedDomainRow(shown, menu));
  }
  if (domains.isEmpty()) menu->addItem(kNoWebsites, false);

  // The entry row is added last because later inserts use its position as the end of the website
  // rows.
  auto entry = menu->add(std::make_shared<MenuModelItem>());
  entry->customRow = MenuRows::kTextInput;
  entry->placeholder = DomainEntryValidation::kExampleDomain;
  entry->buttonTitle = QStringLiteral("Add");
  std::weak_ptr<bool> alive = alive_;
  // The menu owns the item and the item owns this callback, so a shared pointer to the menu would
  // form a cycle that is never freed. The alive flag guards the use of the builder itself in the
  // same way.
  std::weak_ptr<MenuModel> weakMenu = menu;
  entry->onCommit = [this, alive, weakMenu](const QString& text) {
    auto a = alive.lock();
    auto m = weakMenu.lock();
    if (!a || !*a || !m) return DomainEntryCommitResult::rejected(QStringLiteral("Unable to add this website."));
    QString rejection;
    const auto domain = addBlockedDomainFromMenu(text, &rejection);
    if (!domain) return DomainEntryCommitResult::rejected(rejection);
    removeBlockedDomainsPlaceholder(*m);
    // The index is looked up after the placeholder has gone, because removing it shifts the rows.
    // From placeholder, entry the menu becomes just entry, the index is 0, and the new row lands
    // right above the entry.
    m->insert(m->indexOfCustomRow(MenuRows::kTextInput), makeBlockedDomainRow(*domain, m));
    if (m->onChangedInPlace) m->onChangedInPlace();
    return DomainEntryCommitResult::accept();
  };
}

MenuModelItemPtr MenuBuilder::makeBlockedDomainRow(const QString& domain, const std::shared_ptr<MenuModel>& menu) {
  auto row = std::make_shared<MenuModelItem>();
  row->title = domain;
  row->customRow = MenuRows::kBlockedDomain;
  row->representedObject = domain;
  row->iconURL = s_.iconURL ? s_.iconURL(domain) : std::nullopt;
  if (!row->iconURL && DomainNormalizer::normalize(domain))
    row->iconURL = QUrl(QStringLiteral("https://") + domain + QStringLiteral("/favicon.ico"));
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<MenuModel> weakMenu = menu;
  // The callback is stored in the row it removes, so it holds the row weakly; otherwise the row
  // would keep itself alive.
  std::weak_ptr<MenuModelItem> weakRow = row;
  row->onRemove = [this, alive, weakMenu, weakRow, domain] {
    auto a = alive.lock();
    auto m = weakMenu.lock();
    // This local pointer also keeps the running callback alive when the menu drops the row below.
    auto r = weakRow.lock();
    if (!a || !*a || !m || !r) return;
    removeBlockedDomainFromMenu(domain);
    m->remove(r);
    // Comes after the removal, since the row just removed would otherwise still count as a website
    // row.
    ensureBlockedDomainsPlaceholder(*m);
    if (m->onChangedInPlace) m->onChangedInPlace();
  };
  return row;
}

std::optional<QString> MenuBuilder::addBlockedDomainFromMenu(const QString& text, QString* rejection) {
  isInlineBlockedDomainUpdateInProgress_ = true;
  const auto outcome = MenuWebsiteCommands::add(text, s_);
  // Posted before the outcome is looked at, so the early returns below cannot leave the flag
  // raised.
  endInlineDomainUpdateSoon();
  updateQuickFocusStartItemState();
  switch (outcome.kind) {
    case MenuWebsiteCommands::AddOutcome::Kind::rejected:
      if (rejection) *rejection = outcome.value;
      return std::nullopt;
    case MenuWebsiteCommands::AddOutcome::Kind::alreadyBlocked:
      if (s_.beep) s_.beep();
      if (rejection) *rejection = QStringLiteral("This website is already blocked.");
      return std::nullopt;
    case MenuWebsiteCommands::AddOutcome::Kind::added: break;
  }
  const QString& domain = outcome.value;
  // Only a domain without an icon address gets one, so a known address is not replaced. It is set
  // before onCommit builds the new row, which asks the service for it.
  if (s_.iconURL && s_.setIconURL && !s_.iconURL(domain)) {
    if (const auto normalized = DomainNormalizer::normalize(domain))
      s_.setIconURL(QUrl(QStringLiteral("https://") + *normalized + QStringLiteral("/favicon.ico")), domain);
  }
  return domain;
}

void MenuBuilder::removeBlockedDomainFromMenu(const QString& domain) {
  isInlineBlockedDomainUpdateInProgress_ = true;
  MenuWebsiteCommands::remove(domain, s_);
  updateQuickFocusStartItemState();
  endInlineDomainUpdateSoon();
}

void MenuBuilder::endInlineDomainUpdateSoon() {
  // Cleared on the next turn of the main loop, after the engine's change
  // notification has been delivered and skipped.
  std::weak_ptr<bool> alive = alive_;
  clock_.post([this, alive] {
    // The builder may be gone by the time this runs, so the flag is checked here and not when
    // posting.
    if (auto a = alive.lock(); a && *a) isInlineBlockedDomainUpdateInProgress_ = false;
  });
}

void MenuBuilder::removeBlockedDomainsPlaceholder(MenuModel& menu) {
  // Collected first and removed afterwards, because menu.remove erases from the very vector this
  // loop walks.
  std::vector<MenuModelItemPtr> gone;
  for (const auto& item : menu.items()) {
    if (isPlaceholder(*item)) gone.push_back(item);
  }
  for (const auto& item : gone) menu.remove(item);
}

// Can be called after any removal: one website row or an existing placeholder is enough to leave
// the menu as it is.
void MenuBuilder::ensureBlockedDomainsPlaceholder(MenuModel& menu) {
  for (const auto& item : menu.items()) {
    if (item->customRow == MenuRows::kBlockedDomain || isPlaceholder(*item)) return;
  }
  auto placeholder = std::make_shared<MenuModelItem>();
  placeholder->title = kNoWebsites;
  placeholder->enabled = false;
  menu.insert(menu.indexOfCustomRow(MenuRows::kTextInput), placeholder);
}
