// The focus stretch exported by libcamlib2.so: the linear stretch only.
#include "ombrel/imagefile.h"

#include "imagefile/stretch.hpp"

void focstretch(int32_t mode, float, int32_t low, int32_t high, uint16_t* pixels, int32_t count) {
    if (pixels == nullptr || count <= 0) return;
    ombrel::imagefile::focusStretchLinearOnly(
        static_cast<int16_t>(mode), static_cast<uint16_t>(low), static_cast<uint16_t>(high),
        {pixels, static_cast<std::size_t>(count)});
}
