// libFuzzer target for the run journal's reader: any bytes as a journal found at start-up. The
// reader must refuse or accept without fault, and a journal it accepts must write back to text
// that reads as the same journal.
#include "app/core/run/RunJournal.hpp"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ombrel::core::RunJournal;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RunJournal::Reading read = RunJournal::fromJson(bytes);
    if (!read.contents) return 0;
    const RunJournal::Reading again = RunJournal::fromJson(RunJournal::toJson(*read.contents));
    if (!again.contents || !(*again.contents == *read.contents)) std::abort();
    return 0;
}
