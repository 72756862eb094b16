// The camera code below the program (camera/: the models and their frames, the routines for a
// model, interface and binning, the typed camera driver) is used throughout the core by its plain
// names.
#pragma once

#include "camera/camera_driver.hpp"
#include "camera/camera_model.hpp"
#include "camera/camera_routines.hpp"

#include <QString>

#include <string_view>

namespace ombrel::core {
using namespace ombrel::camera;

// A caption of the camera code as the program shows it.
inline QString captionText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The model's caption ("SXL8", "HX516", "MX516"): the Message line, the journal, INSTRUME.
inline QString modelCaption(CameraModel model) {
    return captionText(modelInfo(model).caption);
}

} // namespace ombrel::core
