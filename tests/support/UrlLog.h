/*
 * Takes over QDesktopServices' handlers for the listed schemes while it exists, so a link opened
 * through openUrl lands in `opened` in call order.
 */
#pragma once
// Links the program opens, kept instead of opened while it lives.
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlLog : public QObject {
  Q_OBJECT
 public:
  UrlLog() {
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
  ~UrlLog() override {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QStringList opened;

 public slots:
  // Invoked by the name given to setUrlHandler, so renaming it means changing that string too.
  void open(const QUrl& url) { opened << url.toString(); }

 private:
  static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file"};
};
