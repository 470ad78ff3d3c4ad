#pragma once
// The libFuzzer entry point over a property function: bytes in, an empty
// string when the property holds, else what went wrong (printed, then abort,
// so libFuzzer saves the input).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define KELVO_FUZZ_PROPERTY(violation)                                                                        \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                                  \
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));   \
    const QString found = violation(bytes);                                                                  \
    if (!found.isEmpty()) {                                                                                  \
      std::fprintf(stderr, "%s violated: %s\n", #violation, found.toUtf8().constData());                    \
      std::abort();                                                                                          \
    }                                                                                                        \
    return 0;                                                                                                \
  }
