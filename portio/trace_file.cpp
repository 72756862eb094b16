/*
 * Turns port events into text lines and appends them to a trace file. openTraceFile hands out a
 * sink that formats each event with formatTraceLine and leaves it in the stream's buffer until
 * that fills, flush is called or the sink is destroyed.
 */
#include "portio/backends.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ombrel::portio {

std::string formatTraceLine(const TraceEvent& event) {
    // The longest line is a wait: two characters, up to 20 digits and the terminator, 23 bytes in
    // all.
    char line[48];
    switch (event.kind) {
    case TraceEvent::Kind::Write:
    case TraceEvent::Kind::Read:
        // The kind's own value is the letter printed; address 0x378 with value 0xb follows it as
        // "378 0b".
        std::snprintf(line, sizeof line, "%c %x %02x", static_cast<char>(event.kind),
                      unsigned{event.address}, unsigned{event.value});
        break;
    case TraceEvent::Kind::Wait:
        std::snprintf(line, sizeof line, "T %llu",
                      static_cast<unsigned long long>(event.iterations));
        break;
    case TraceEvent::Kind::Interrupts:
        std::snprintf(line, sizeof line, "I %u", unsigned{event.value});
        break;
    }
    return line;
}

namespace {

// A full-frame read is millions of lines, so they are buffered and handed to the file when a
// routine returns or the buffer is full.
class TraceFile final : public TraceSink {
  public:
    explicit TraceFile(std::FILE* file) : file_(file) {
        // setvbuf has to come before any other operation on the stream, hence here.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~TraceFile() override { std::fclose(file_); }
    // The sink owns the stream, so a copy would close it twice.
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    void record(const TraceEvent& event) override {
        const std::string line = formatTraceLine(event);
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
    }
    void flush() override { std::fflush(file_); }

  private:
    std::FILE* file_;
};

} // namespace

std::unique_ptr<TraceSink> openTraceFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        std::fprintf(stderr, "ombrel: cannot open the port trace %s: %s; tracing is off\n",
                     path.c_str(), std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<TraceFile>(file);
}

} // namespace ombrel::portio
