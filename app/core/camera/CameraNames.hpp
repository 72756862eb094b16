// The camera code below the program (camera/: the models and their frames, the routines for a
// model, interface and binning, the typed camera driver) is used throughout the core by its plain
// names.
#pragma once

#include "camera/camera_driver.hpp"
#include "camera/camera_model.hpp"
#include "camera/camera_routines.hpp"

namespace ombrel::core {
using namespace ombrel::camera;
} // namespace ombrel::core
