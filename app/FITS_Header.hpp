// The Fits Header Information window: the extra FITS header cards.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class FITS_Header : public Form {
  public:
    explicit FITS_Header(Program& program);
};

} // namespace ombrel::app
