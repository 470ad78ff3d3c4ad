#pragma once
// The rules of the "Add website" dialog: suggestions (popular sites, the
// domains of saved presets and of the running session, browser history),
// collecting several domains, the refusals, the keyboard ring, arrow moves
// through the suggestions and the layered Escape. KelvoAddWebsiteModal.qml
// draws it. The caller owns the entry text (`draft`) and hears `added` and
// `cancelled`; it closes the dialog itself.
#include "suggestions/PopularDistractionWebsites.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class Clock;

class KelvoAddWebsiteModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
  Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY inputsChanged)
  Q_PROPERTY(QStringList existingDomains READ existingDomainsList WRITE setExistingDomains NOTIFY stateChanged)
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY stateChanged)
  Q_PROPERTY(bool keyboardNavigationIsActive READ keyboardNavigationIsActive WRITE setKeyboardNavigationIsActive
                 NOTIFY keyboardNavigationIsActiveChanged)
  Q_PROPERTY(QStringList selectedDomains READ selectedDomains NOTIFY stateChanged)
  Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY stateChanged)
  Q_PROPERTY(int highlightedSuggestion READ highlightedSuggestionIndex NOTIFY stateChanged)
  Q_PROPERTY(bool showsSuggestions READ showsSuggestions NOTIFY stateChanged)
  Q_PROPERTY(bool showsBrowserHistorySheet READ showsBrowserHistorySheet WRITE setShowsBrowserHistorySheet NOTIFY
                 stateChanged)
  // "input", "historySource", "suggestion:<domain>", "removeSelection:<domain>", "cancel", "add"; empty for none.
  Q_PROPERTY(QString focusedTarget READ focusedTarget WRITE setFocusedTarget NOTIFY stateChanged)
  // Each: {title, domain, showsDomain, sourceLabel, isSelected, isAlreadyAdded, isHighlighted, index}.
  Q_PROPERTY(QVariantList visibleSuggestions READ visibleSuggestionRows NOTIFY stateChanged)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY stateChanged)
  Q_PROPERTY(QString historySourceTitle READ historySourceTitle NOTIFY stateChanged)

 public:
  // Where the suggestions come from; `live()` reads the program's stores.
  struct Sources {
    std::function<QSet<QString>()> historyDomains;  // saved presets and the domains in effect
    std::function<QSet<QString>()> browserDomains;
    std::function<std::optional<QString>(const QString& domain)> sourceLabel;
    std::function<int()> connectedProfileCount;
    // The browser-history connection sheet's model, owned by `parent`.
    std::function<QObject*(QObject* parent)> makeConnectionSheet;
  };
  static constexpr qsizetype kVisibleSuggestionLimit = 8;

  explicit KelvoAddWebsiteModel(QObject* parent = nullptr);
  KelvoAddWebsiteModel(Sources sources, Clock& clock, QObject* parent = nullptr);
  // The program's stores; the model re-reads when they change.
  static Sources live(QObject* context, const std::function<void()>& onChange);

  QString title() const { return title_; }
  void setTitle(const QString& title);
  QString placeholder() const { return placeholder_; }
  void setPlaceholder(const QString& placeholder);
  QStringList existingDomainsList() const;
  void setExistingDomains(const QStringList& domains);
  QString draft() const { return draft_; }
  // Typing: clears the message and the highlight and shows the suggestions again.
  void setDraft(const QString& text);
  bool keyboardNavigationIsActive() const { return keyboardNavigationIsActive_; }
  void setKeyboardNavigationIsActive(bool active);
  QStringList selectedDomains() const { return selected_; }
  QString validationMessage() const { return validationMessage_; }
  std::optional<int> highlightedSuggestion() const { return highlighted_; }
  int highlightedSuggestionIndex() const { return highlighted_.value_or(-1); }
  bool showsSuggestions() const { return showsSuggestions_; }
  bool showsBrowserHistorySheet() const { return showsSheet_; }
  void setShowsBrowserHistorySheet(bool shown);
  QString focusedTarget() const { return focused_; }
  void setFocusedTarget(const QString& target);

  QList<PopularDistractionWebsite> suggestions() const;
  QList<PopularDistractionWebsite> visibleSuggestions() const;
  QList<int> selectableSuggestionIndices() const;
  QVariantList visibleSuggestionRows() const;
  bool canAdd() const;
  QString historySourceTitle() const;
  QStringList focusRing() const;

  Q_INVOKABLE bool addCurrentWebsite();
  Q_INVOKABLE bool addSuggestedWebsite(const QString& domain);
  Q_INVOKABLE void toggleSelection(const QString& domain);
  Q_INVOKABLE void removeSelection(const QString& domain);
  Q_INVOKABLE void commitAdd();
  // A SessionKeyboardNavigationCommand value; answers whether the key is used.
  Q_INVOKABLE bool handleKeyboardCommand(int command);
  bool moveSuggestionFocus(bool isMovingDown);
  bool moveModalFocus(bool forward);
  void focusModalTarget(const QString& target);
  Q_INVOKABLE void handleEscape();
  // Return or Space on a focused button presses it, as on any button.
  Q_INVOKABLE bool activateFocusedControl();
  // Return in the entry field.
  Q_INVOKABLE void submitField();
  // The dialog came on screen: the entry field takes the keyboard on the next turn.
  Q_INVOKABLE void appear();
  // The browser-history connection sheet's model, owned by `parent`; none without a source for it.
  Q_INVOKABLE QObject* makeConnectionSheet(QObject* parent) const {
    return sources_.makeConnectionSheet ? sources_.makeConnectionSheet(parent) : nullptr;
  }
  // The sheet closed: its model goes once the view over it is gone.
  Q_INVOKABLE static void releaseConnectionSheet(QObject* sheet) {
    if (sheet) sheet->deleteLater();
  }
  // Re-reads the sources (a store published a change).
  Q_INVOKABLE void refresh() { emit stateChanged(); }

 signals:
  void inputsChanged();
  void stateChanged();
  // A website was refused: the validation message says why (it may be the one shown before).
  void refused();
  void keyboardNavigationIsActiveChanged();
  void added(const QStringList& domains);
  // A website joined the ones collected (typed or picked), for the dialog to say.
  void collected(const QString& domain);
  void cancelled();
  // The Cancel button pressed from the keyboard: the overlay plays its exit, then the owner hears `cancelled`.
  void dismissRequested();

 private:
  bool guardHolds() const { return keyboardNavigationIsActive_ && !showsSheet_; }
  std::optional<QString> refusal(const QString& domain) const;
  // Adds `domain` to the collected ones and clears the entry, or shows why it is refused.
  bool collect(const QString& domain);
  std::optional<QString> focusedSuggestionDomain() const;
  void focusInput() { focused_ = QStringLiteral("input"); }

  Sources sources_;
  Clock& clock_;
  QString title_;
  QString placeholder_;
  QSet<QString> existing_;
  QString draft_;
  bool keyboardNavigationIsActive_ = false;
  QStringList selected_;
  QString validationMessage_;
  std::optional<int> highlighted_;
  bool showsSuggestions_ = true;
  bool showsSheet_ = false;
  QString focused_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
