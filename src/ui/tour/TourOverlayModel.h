#pragma once
// What the tour overlay draws: the dimmed layer's cut-out over the shown
// target, the callout card's place and content. Reports the targets on
// screen to the controller every frame the window draws while a tour runs.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "FirstRunTourController.h"
#include "TourCalloutLayout.h"

class TourOverlayModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
  Q_PROPERTY(bool hasDisplay READ hasDisplay NOTIFY displayChanged)
  Q_PROPERTY(bool hiddenForModal READ hiddenForModal NOTIFY hiddenForModalChanged)
  Q_PROPERTY(QRectF hole READ hole NOTIFY displayChanged)
  Q_PROPERTY(bool hasCutout READ hasCutout NOTIFY displayChanged)
  Q_PROPERTY(bool hasCard READ hasCard NOTIFY displayChanged)
  Q_PROPERTY(QRectF cardFrame READ cardFrame NOTIFY displayChanged)
  // 0 top, 1 bottom, 2 centre: the card keeps to the edge nearest the target.
  Q_PROPERTY(int cardAlignment READ cardAlignment NOTIFY displayChanged)
  // Whether the last change of the display is a step to animate.
  Q_PROPERTY(bool animated READ animated NOTIFY displayChanged)
  Q_PROPERTY(QString stepKey READ stepKey NOTIFY displayChanged)
  Q_PROPERTY(QString title READ title NOTIFY contentChanged)
  Q_PROPERTY(QString message READ message NOTIFY contentChanged)
  Q_PROPERTY(int index READ index NOTIFY contentChanged)
  Q_PROPERTY(int total READ total NOTIFY contentChanged)
  Q_PROPERTY(bool isLast READ isLast NOTIFY contentChanged)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY contentChanged)
  // The last step's title, for the overlay's announcer: assistive
  // technologies hear each change of it. Empty while no tour shows.
  Q_PROPERTY(QString announcedText READ announcedText NOTIFY announcedTextChanged)

 public:
  explicit TourOverlayModel(QObject* parent = nullptr);

  struct Display {
    TourShownStep shown;
    QRectF hole;
    bool hasCutout = false;
    std::optional<TourCalloutLayout::Placement> card;
    friend bool operator==(const Display&, const Display&) = default;
  };

  // Tests hand their own controller and targets; else the shared ones.
  void setController(FirstRunTourController* controller);
  void setFramesSource(std::function<QMap<TourTargetID, QRectF>()> frames) { framesSource_ = std::move(frames); }

  QQuickItem* overlay() const { return overlay_; }
  void setOverlay(QQuickItem* overlay);
  bool hasDisplay() const { return display_.has_value(); }
  bool hiddenForModal() const { return hiddenForModal_; }
  QRectF hole() const { return display_ ? display_->hole : QRectF(); }
  bool hasCutout() const { return display_ && display_->hasCutout; }
  bool hasCard() const { return display_ && display_->card; }
  QRectF cardFrame() const { return hasCard() ? display_->card->frame : QRectF(); }
  int cardAlignment() const;
  bool animated() const { return animated_; }
  QString stepKey() const;
  QString title() const { return content_.title; }
  QString message() const { return content_.message; }
  int index() const { return content_.index; }
  int total() const { return content_.total; }
  bool isLast() const { return content_.isLast; }
  bool canGoBack() const { return content_.canGoBack; }
  QString announcedText() const { return announcedText_; }
  std::optional<Display> display() const { return display_; }

  // Present: at least 1 × 1; visible: at least half of it inside the bounds.
  static void classify(const QMap<TourTargetID, QRectF>& frames, const QRectF& bounds, QSet<TourTargetID>& present,
                       QSet<TourTargetID>& visible);
  // The card's height estimated from its texts before layout.
  static double estimatedCardHeight(const QString& title, const QString& message);

  Q_INVOKABLE void next();
  Q_INVOKABLE void back();
  Q_INVOKABLE void skip();
  // Clicks inside the cut-out reach the control underneath.
  Q_INVOKABLE bool isInHole(double x, double y) const;
  // One frame: report the targets, follow a moving one.
  Q_INVOKABLE void refresh();

 signals:
  void overlayChanged();
  void displayChanged();
  void contentChanged();
  void hiddenForModalChanged();
  // A new step, for assistive technologies (through `announcedText`).
  void announcement(const QString& text);
  void announcedTextChanged();

 private:
  FirstRunTourController* controller() const;
  QRectF bounds() const;
  QMap<TourTargetID, QRectF> frames() const;
  Display makeDisplay(const TourShownStep& shown, const QMap<TourTargetID, QRectF>& frames) const;
  void resolve(bool animated);
  void follow(const QMap<TourTargetID, QRectF>& frames);
  void setDisplay(std::optional<Display> display, bool animated);
  void report(const QMap<TourTargetID, QRectF>& frames);
  void refreshContent();
  void trackWindow();

  QPointer<QQuickItem> overlay_;
  QPointer<QQuickWindow> window_;
  QPointer<FirstRunTourController> controller_;
  std::function<QMap<TourTargetID, QRectF>()> framesSource_;
  std::optional<Display> display_;
  bool hiddenForModal_ = false;
  bool animated_ = false;
  TourCalloutContent content_;
  QString announcedText_;
  QList<QMetaObject::Connection> controllerConnections_;
  QMetaObject::Connection frameConnection_;
};
