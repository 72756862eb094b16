// The Fits Header Information window: the extra FITS header cards.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class FitsHeaderWindow : public Form {
  public:
    explicit FitsHeaderWindow(Program& program);
};

} // namespace ombrel::app
