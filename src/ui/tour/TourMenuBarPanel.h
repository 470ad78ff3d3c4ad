#pragma once
// The callout under the tray icon for the menu-bar step: the same card in a
// small frameless window, fading in and out. It shows without taking the
// focus from another application; while this one has it, the card's buttons
// take the keys (the main window under the dimmed layer has nothing to reach)
// and give them back when the card goes. It stays above other windows, so it
// hides while another application is active.
#include <QList>
#include <QRectF>
#include <functional>
#include <memory>

#include "FirstRunTourController.h"

// The card's buttons in the panel's window call the shown content's actions.
class TourPanelActions : public QObject {
  Q_OBJECT
 public:
  TourCalloutContent content;
  Q_INVOKABLE void next() {
    if (auto f = content.onNext) f();
  }
  Q_INVOKABLE void back() {
    if (auto f = content.onBack) f();
  }
  Q_INVOKABLE void close() {
    if (auto f = content.onClose) f();
  }
};

class TourMenuBarPanel : public TourMenuBarPresenting {
 public:
  // What the panel does to its window; made on the first present and kept.
  class Surface {
   public:
    virtual ~Surface() = default;
    virtual void setContent(const TourCalloutContent& content) = 0;
    virtual QSizeF fittingSize() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual bool isVisible() const = 0;
    virtual void setAlpha(double alpha, bool animated) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // The keys to the card's Next, while this program has them; false when it has not.
    virtual bool takeKeys() { return false; }
    // The keys back to the window that had them, if the card holds them.
    virtual void giveKeysBack() {}
  };
  struct Screen {
    QRectF frame;
    QRectF visibleFrame;
  };
  struct Collaborators {
    std::function<std::unique_ptr<Surface>()> makeSurface;
    // In the system's order, the primary first.
    std::function<QList<Screen>()> screens;
    std::function<bool()> reduceMotion;
    Clock* clock = nullptr;
  };

  explicit TourMenuBarPanel(Collaborators c);
  // The live one: a frameless Qt Quick window.
  static std::unique_ptr<TourMenuBarPanel> live();
  ~TourMenuBarPanel() override;

  void present(const TourCalloutContent& content, const QRectF& icon) override;
  void dismiss() override;
  bool takeKeys() override;
  bool isShown() const { return isShown_; }

 private:
  Collaborators c_;
  std::unique_ptr<Surface> surface_;
  int fadeGeneration_ = 0;
  bool isShown_ = false;
  Timer orderOut_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
