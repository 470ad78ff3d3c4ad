#pragma once
// The live forms of the status menu's custom rows: QWidgets that a
// QWidgetAction shows in the QMenu. Each reports the user's input through the
// row's model item (MenuRows) and never changes a store itself; a click on
// one does not close the menu.
#include "menubar/MenuModel.h"
#include "menubar/MenuRows.h"

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace StatusMenuRows {
inline constexpr int kWidth = 330;
// A glyph of the line icon set, tinted, for a menu row.
QPixmap lineIcon(const QString& systemName, int weight, const QColor& colour, int side, qreal devicePixelRatio);
}  // namespace StatusMenuRows

// Common part: fixed size, rounded hover fill behind the content.
class MenuRowView : public QWidget {
  Q_OBJECT
 public:
  MenuRowView(const MenuModelItemPtr& item, int height, QMargins inset, qreal radius, QWidget* parent = nullptr);
  bool isHovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  virtual QColor hoverColour() const;
  std::weak_ptr<MenuModelItem> item_;

 private:
  QMargins inset_;
  qreal radius_;
  bool hovered_ = false;
};

class TargetAppRowView : public MenuRowView {
  Q_OBJECT
 public:
  TargetAppRowView(const MenuModelItemPtr& item, const QIcon& icon, QWidget* parent = nullptr);
  QCheckBox* checkbox() const { return checkbox_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void toggled();
  QCheckBox* checkbox_;
};

class BlockedDomainRowView : public MenuRowView {
  Q_OBJECT
 public:
  BlockedDomainRowView(const MenuModelItemPtr& item, QWidget* parent = nullptr);
  void setIcon(const QImage& image);
  QToolButton* removeButton() const { return remove_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void tintRemove();
  QLabel* icon_;
  QToolButton* remove_;
};

class TextInputRowView : public MenuRowView {
  Q_OBJECT
 public:
  TextInputRowView(const MenuModelItemPtr& item, std::function<void()> beep, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QLabel* errorLine() const { return error_; }
  void commit();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> beep_;
  MenuRows::TextEntry entry_;
  QLineEdit* field_;
  QPushButton* button_;
  QLabel* error_;
};

class DurationRowView : public MenuRowView {
  Q_OBJECT
 public:
  DurationRowView(const MenuModelItemPtr& item, std::function<void()> beep, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  void commit();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> beep_;
  QLineEdit* field_;
  QPushButton* button_;
};
