// The simulated sensors: how many rows the vertical register holds, how many column clocks the
// horizontal register answers, and which of them see light.
#pragma once

#include "camera/camera_model.hpp"
#include "portio/simulator_setup.hpp"

#include <cstdint>

namespace ombrel::sim {

struct SensorGeometry {
    const char* name;
    int rows;        // physical rows of the vertical register, 0 nearest the horizontal one
    int columns;     // column clocks per row; position 0 is the first clocked out
    int firstLitRow; // the light-sensitive area
    int litRows;
    int firstLitColumn;
    int litColumns;
    int sampleBits; // what the camera delivers of the 16-bit sample
};

// Rows before the lit area are masked dummy rows that the readouts shift past; columns before
// and after it are the prescan and overscan of the horizontal register. The lit area is the
// frame the program knows the model by.
constexpr SensorGeometry sensor(const char* name, camera::CameraModel model, int rows, int columns,
                                int firstLitRow, int firstLitColumn, int sampleBits) {
    const camera::FrameSize lit = camera::frameSize(model, false);
    return {name, rows, columns, firstLitRow, lit.rows, firstLitColumn, lit.columns, sampleBits};
}

inline constexpr SensorGeometry kSxl8 =
    sensor("SXL8", camera::CameraModel::Sxl8, 530, 536, 14, 16, 12);
inline constexpr SensorGeometry kHx516 =
    sensor("HX516", camera::CameraModel::Hx516, 512, 708, 9, 19, 16);
inline constexpr SensorGeometry kMx516 =
    sensor("MX516", camera::CameraModel::Mx516, 300, 554, 9, 18, 16);

inline const SensorGeometry& geometryOf(portio::SimulatedCamera camera) {
    switch (camera) {
    case portio::SimulatedCamera::Hx516:
        return kHx516;
    case portio::SimulatedCamera::Mx516:
        return kMx516;
    default:
        return kSxl8;
    }
}

} // namespace ombrel::sim
