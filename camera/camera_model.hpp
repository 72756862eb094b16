// The camera models, their frames, the ports they hang on, the two parallel interfaces and the
// filter wheels: plain data without Qt, shared by the program, the simulator and any driver
// outside the program that wants the same answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrel::camera {

// The numbers are those stored under "CameraType".
enum class CameraModel : int16_t { Sxl8 = 1, Hx516 = 2, Mx516 = 3 };

struct FrameSize {
    int columns = 0;
    int rows = 0;
    friend constexpr bool operator==(const FrameSize&, const FrameSize&) = default;
};

struct ModelInfo {
    CameraModel model;
    std::string_view caption; // as the Camera Setup window and the Message line say it
    FrameSize frame;          // the light-sensitive area the camera delivers, unbinned
};

inline constexpr ModelInfo kModels[] = {
    {CameraModel::Sxl8, "SXL-8", {512, 512}},
    {CameraModel::Hx516, "HX516", {660, 500}},
    {CameraModel::Mx516, "MX516", {510, 290}},
};

// The model stored as `type`, or nothing for a number that is no model.
constexpr std::optional<CameraModel> cameraModelFrom(int type) {
    for (const ModelInfo& info : kModels)
        if (static_cast<int>(info.model) == type) return info.model;
    return std::nullopt;
}

constexpr const ModelInfo& modelInfo(CameraModel model) {
    for (const ModelInfo& info : kModels)
        if (info.model == model) return info;
    return kModels[0];
}

// 2 x 2 binning halves both sides (rounding down: the MX516's 145 rows).
constexpr FrameSize frameSize(CameraModel model, bool binned) {
    const FrameSize full = modelInfo(model).frame;
    return binned ? FrameSize{full.columns / 2, full.rows / 2} : full;
}

// The three parallel ports a camera may be on, by their base address as stored.
enum class CameraPort : int16_t { Lpt378 = 888, Lpt278 = 632, Lpt3BC = 956 };

inline constexpr CameraPort kCameraPorts[] = {CameraPort::Lpt378, CameraPort::Lpt278,
                                              CameraPort::Lpt3BC};

constexpr std::optional<CameraPort> cameraPortFrom(int base) {
    for (CameraPort port : kCameraPorts)
        if (static_cast<int>(port) == base) return port;
    return std::nullopt;
}

// "378", "278", "3BC": how the port is written on the Camera Setup window.
constexpr std::string_view portCaption(CameraPort port) {
    switch (port) {
    case CameraPort::Lpt278:
        return "278";
    case CameraPort::Lpt3BC:
        return "3BC";
    default:
        return "378";
    }
}

// The normal interface, or the fast parallel-port interface of the HX516 and MX516.
enum class CameraInterface { Normal, Fast };

// The SXL8 has one interface only: "Fast PPI" changes nothing for it.
constexpr CameraInterface interfaceOf(CameraModel model, bool fastChosen) {
    return fastChosen && model != CameraModel::Sxl8 ? CameraInterface::Fast
                                                    : CameraInterface::Normal;
}

// The numbers are those stored under "wheelType".
enum class WheelType : int16_t { None = 0, Homeyer = 1, Cfw8 = 2, Manual = 3 };

constexpr std::optional<WheelType> wheelTypeFrom(int type) {
    if (type < 0 || type > 3) return std::nullopt;
    return static_cast<WheelType>(type);
}

// The positions of a wheel: five on the CFW-8, six on the others.
constexpr int wheelPositions(WheelType type) {
    return type == WheelType::Cfw8 ? 5 : 6;
}

// The position that closes the light path: "Dark" among the Homeyer's and the manual wheel's six,
// the fifth on the CFW-8.
constexpr int darkPosition(WheelType type) {
    return type == WheelType::Cfw8 ? 5 : 3;
}

// Where a position (1 to 6) finds its filter's name in the program's table of twelve: the Homeyer
// and manual wheels' six names first, then the CFW-8's. Without a wheel the CFW-8's are used, as
// the run's messages always did.
constexpr size_t filterNameIndex(WheelType type, int position) {
    const bool firstSix = type == WheelType::Homeyer || type == WheelType::Manual;
    return static_cast<size_t>(firstSix ? position - 1 : position + 5);
}

} // namespace ombrel::camera
