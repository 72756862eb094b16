// The Image Histogram window: the histogram and the stretch points.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class HistogramWindow : public Form {
  public:
    explicit HistogramWindow(Program& program);
};

} // namespace ombrel::app
