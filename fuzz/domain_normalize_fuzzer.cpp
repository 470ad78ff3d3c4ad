// libFuzzer target: DomainNormalizer::normalize on arbitrary bytes.
#include "DomainNormalizeProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString violation = domainNormalizeViolation(bytes);
  if (!violation.isEmpty()) {
    std::fprintf(stderr, "normalize property violated for %s: %s\n", bytes.toHex().constData(),
                 violation.toUtf8().constData());
    std::abort();
  }
  return 0;
}
