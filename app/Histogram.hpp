// The Image Histogram window: the histogram and the stretch points.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class Histogram : public Form {
  public:
    explicit Histogram(Program& program);
};

} // namespace ombrel::app
