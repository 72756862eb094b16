/*
 * Swallows port writes and answers reads with 0xff, so that callers of the port layer run with no
 * device attached.
 */
#include "portio/backends.hpp"

namespace ombrel::portio {
namespace {

class NoneBackend final : public Backend {
  public:
    const char* name() const override { return "none"; }
    void write(uint16_t, uint8_t) override {}
    uint8_t read(uint16_t) override { return 0xff; }
};

} // namespace

std::unique_ptr<Backend> makeNoneBackend() {
    return std::make_unique<NoneBackend>();
}

} // namespace ombrel::portio
