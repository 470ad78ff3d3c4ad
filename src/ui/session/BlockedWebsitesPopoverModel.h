#pragma once
// The running session's websites pop-over: the entry with Add and Add & close,
// the suggestions under it, the session's domains with their remove buttons,
// the red message line, and every key the pop-over answers. Every change to
// the session goes out through `Actions`; the list shown is always the one the
// owner handed in last (the engine's published domains). Focus is one key
// string; the view puts the keyboard where it names.
#include "session/FocusSessionManager.h"
#include "suggestions/PopularDistractionWebsites.h"
#include "ui/presets/KelvoAddWebsiteModel.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class Clock;

class BlockedWebsitesPopoverModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the running-session view")
  Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
  Q_PROPERTY(QStringList blockedDomains READ blockedDomains NOTIFY stateChanged)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive NOTIFY keyboardNavigationIsActiveChanged)
  Q_PROPERTY(bool isEntering READ isEntering NOTIFY stateChanged)
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY stateChanged)
  Q_PROPERTY(int highlightedSuggestion READ highlightedSuggestionIndex NOTIFY stateChanged)
  Q_PROPERTY(bool showsSuggestions READ showsSuggestions NOTIFY stateChanged)
  Q_PROPERTY(bool showsBrowserHistorySheet READ showsBrowserHistorySheet WRITE setShowsBrowserHistorySheet NOTIFY
                 stateChanged)
  // "field", "addWebsite", "historySource", "add", "finish", "suggestion:<domain>",
  // "removeBlocked:<domain>"; empty while none of the pop-over's controls has focus.
  Q_PROPERTY(QString focusedTarget READ focusedTarget WRITE setFocusedTarget NOTIFY stateChanged)
  // Each: {title, domain, showsDomain, sourceLabel, isSelected, isAlreadyAdded, isHighlighted, index}.
  Q_PROPERTY(QVariantList visibleSuggestions READ visibleSuggestionRows NOTIFY stateChanged)
  Q_PROPERTY(bool canCommit READ canCommit NOTIFY stateChanged)
  Q_PROPERTY(QString finishTitle READ finishTitle NOTIFY stateChanged)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

 public:
  using AddResult = FocusSessionManager::SessionWebsiteAddResult;
  // The segment's calls into the session engine.
  struct Actions {
    std::function<AddResult(const QString& text)> add;
    std::function<bool(const QString& domain)> remove;
  };
  // Where suggestions come from: the same stores as the preset dialog's.
  using Sources = KelvoAddWebsiteModel::Sources;

  static constexpr qsizetype kVisibleSuggestionLimit = 6;

  // The focus stops.
  static inline const QString kField = QStringLiteral("field");
  static inline const QString kAddWebsite = QStringLiteral("addWebsite");
  static inline const QString kHistorySource = QStringLiteral("historySource");
  static inline const QString kAdd = QStringLiteral("add");
  static inline const QString kFinish = QStringLiteral("finish");
  static QString suggestionTarget(const QString& domain) { return QStringLiteral("suggestion:") + domain; }
  static QString removeBlockedTarget(const QString& domain) { return QStringLiteral("removeBlocked:") + domain; }

  static QString alreadyBlockedMessage(const QString& domain) { return domain + QStringLiteral(" is already blocked."); }
  static QString removeFailedMessage(const QString& domain) {
    return QStringLiteral("Could not remove ") + domain + QStringLiteral(" from this session.");
  }

  BlockedWebsitesPopoverModel(Clock& clock, QObject* parent = nullptr);
  ~BlockedWebsitesPopoverModel() override;

  void setActions(Actions actions) { actions_ = std::move(actions); }
  void setSources(Sources sources);
  // The session's domains as the engine lists them, sorted.
  void setBlockedDomains(const QStringList& domains);
  void setKeyboardNavigationIsActive(bool active);

  bool isPresented() const { return presented_; }
  // Opening starts afresh: the entry with an empty field, the suggestions shown.
  void setPresented(bool presented);
  Q_INVOKABLE void togglePresented() { setPresented(!presented_); }

  QStringList blockedDomains() const { return blockedDomains_; }
  bool keyboardNavigationIsActive() const { return keyboardNavigationIsActive_; }
  bool isEntering() const { return isEntering_; }
  QString draft() const { return draft_; }
  // Any change of the text clears the message and the highlight and shows the suggestions again.
  void setDraft(const QString& text);
  QString message() const { return message_; }
  std::optional<int> highlightedSuggestion() const { return highlighted_; }
  int highlightedSuggestionIndex() const { return highlighted_.value_or(-1); }
  bool showsSuggestions() const { return showsSuggestions_; }
  bool showsBrowserHistorySheet() const { return showsSheet_; }
  void setShowsBrowserHistorySheet(bool shown);
  QString focusedTarget() const { return focused_; }
  void setFocusedTarget(const QString& target);

  bool canCommit() const;
  QString finishTitle() const;
  QString placeholder() const;
  QString emptyText() const;

  // Every suggestion for the current text, ranked; the first six of them while shown; the ones that can be picked.
  QList<PopularDistractionWebsite> suggestions() const;
  QList<PopularDistractionWebsite> visibleSuggestions() const;
  QList<int> selectableSuggestionIndices() const;
  QVariantList visibleSuggestionRows() const;
  // The stops Tab walks, in order.
  QStringList focusStops() const;

  // Adds one website (the trimmed text when none is given); true only when it was added.
  bool commitDomain(const std::optional<QString>& domain);
  Q_INVOKABLE bool commitSuggestion(const QString& domain) { return commitDomain(domain); }
  // "Add" and Return in the field.
  Q_INVOKABLE void submitCurrentWebsite();
  // Return in the field: only while the keyboard is the pop-over's.
  Q_INVOKABLE void submitField();
  // "Add & close" / "Done".
  Q_INVOKABLE void addAndClose();
  Q_INVOKABLE void startEntering();
  void cancelEntering();
  Q_INVOKABLE void removeDomain(const QString& domain);
  Q_INVOKABLE void showBrowserHistorySheet() { setShowsBrowserHistorySheet(true); }

  void focusSuggestion(int index);
  bool moveSuggestionFocus(bool isMovingDown);
  bool movePopoverFocus(bool forward);
  void focusPopoverTarget(const QString& target);
  Q_INVOKABLE void handleEscape();
  // A SessionKeyboardNavigationCommand value; true when the key is used.
  Q_INVOKABLE bool handleHistoryKeyboardCommand(int command);
  // Return or Space on a focused button presses it, as on any button.
  Q_INVOKABLE bool activateFocusedControl();

  // The browser-history connection sheet's model, owned by `parent`; none without a source for it.
  Q_INVOKABLE QObject* makeConnectionSheet(QObject* parent) const {
    return sources_.makeConnectionSheet ? sources_.makeConnectionSheet(parent) : nullptr;
  }
  Q_INVOKABLE static void releaseConnectionSheet(QObject* sheet) {
    if (sheet) sheet->deleteLater();
  }
  // A store published a change.
  Q_INVOKABLE void refresh() { emit stateChanged(); }

 signals:
  void isPresentedChanged();
  void stateChanged();
  // A website was refused: the message says why (it may be the one shown before).
  void refused();
  void keyboardNavigationIsActiveChanged();
  // The session now blocks this website, for the pop-over to say.
  void websiteAdded(const QString& domain);

 private:
  bool guardHolds() const { return keyboardNavigationIsActive_ && !showsSheet_; }
  std::optional<QString> focusedSuggestionDomain() const;
  std::optional<QString> highlightedVisibleDomain() const;
  void close();
  void resetState();
  void focusLater(const QString& target, const std::function<bool()>& stillWanted);

  Clock& clock_;
  Actions actions_;
  Sources sources_;
  QStringList blockedDomains_;
  bool keyboardNavigationIsActive_ = false;
  bool presented_ = false;
  bool isEntering_ = true;
  QString draft_;
  QString message_;
  std::optional<int> highlighted_;
  bool showsSuggestions_ = true;
  bool showsSheet_ = false;
  QString focused_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
