// libFuzzer target: the history reader on damaged database files.
#include "HistoryReadProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString violation = historyReadViolation(bytes);
  if (!violation.isEmpty()) {
    std::fprintf(stderr, "history reader property violated: %s\n", violation.toUtf8().constData());
    std::abort();
  }
  return 0;
}
