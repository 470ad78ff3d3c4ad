#pragma once
// Standard output of this process while it lives, for the diagnostic lines
// that components print there.
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

class StdoutCapture {
 public:
  StdoutCapture() {
    file_.open();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(file_.handle(), STDOUT_FILENO);
  }
  ~StdoutCapture() { restore(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // What was printed; the capture ends here.
  QString text() {
    restore();
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
  }
  QStringList lines() { return text().split(u'\n', Qt::SkipEmptyParts); }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

// The enforcers' diagnostic lines while it lives: switches them on and
// captures standard output.
class DiagnosticsCapture {
 public:
  explicit DiagnosticsCapture(const char* variable = "KELVO_DEBUG_ENFORCER") : variable_(variable) {
    qputenv(variable_, "1");
  }
  ~DiagnosticsCapture() { qunsetenv(variable_); }
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;
  QStringList lines() {
    qunsetenv(variable_);
    return output_.lines();
  }

 private:
  const char* variable_;
  StdoutCapture output_;
};
