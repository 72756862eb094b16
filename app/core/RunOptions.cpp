// The steps of the check boxes on the Setup Run, Run and Interface windows. Each runs when the
// box's value changes, whether the operator or the program changed it, and says what the new
// choice means on the Message line.
#include "app/core/Core.hpp"

namespace ombrel::core {

void Core::setBin2x2(bool on) {
    ProgramState& s = state;
    if (s.setupRun.bin2x2 == on) return;
    s.setupRun.bin2x2 = on;
    // The model's selection step takes the binned size; a frame of a new size puts the windows
    // back in their default places around it.
    const auto model = s.camera.model;
    if (model) selectCamera(*model);
    if (model == CameraModel::Sxl8) message(QStringLiteral("SXL8 in 2x2 Binned mode"));
    if (model == CameraModel::Hx516) message(QStringLiteral("HX516 in 2x2 Binned mode"));
    changed();
}

void Core::setInterlaced(bool on) {
    SetupRunValues& r = state.setupRun;
    if (r.interlaced == on) return;
    r.interlaced = on;
    if (state.wheel.type == WheelType::None) {
        if (on) message(QStringLiteral("Need filter transport for Interlaced Filters "), 1);
        r.interlaced = false;
        changed();
        return;
    }
    message(on ? QStringLiteral("Filters will cycle with one image through each until done")
               : QStringLiteral("All images will be taken through a filter before moving to the "
                                "next, starting with the clear filter"));
    changed();
}

void Core::setPeriodicDarks(bool on) {
    ProgramState& s = state;
    if (s.setupRun.periodicDarks == on) return;
    s.setupRun.periodicDarks = on;
    if (s.wheel.type == WheelType::None) {
        if (on) message(QStringLiteral("Need filter transport for Periodic Darks "), 1);
        s.setupRun.periodicDarks = false;
        s.runs.darkPending = 0;
        changed();
        return;
    }
    if (!on) {
        message(QStringLiteral("No automated periodic darks will be taken"));
        s.runs.darkPending = 0;
        changed();
        return;
    }
    message(s.setupRun.interlaced
                ? QStringLiteral("A Dark frame will be taken at the start of each filter cycle")
                : QStringLiteral("A Dark frame will be taken between each filter change"));
    s.runs.darkPending = 1;
    changed();
}

void Core::setZeroOtherFilters(bool on) {
    ProgramState& s = state;
    if (s.setupRun.zeroOtherFilters == on) return;
    s.setupRun.zeroOtherFilters = on;
    // "None" on the Filter Transport window while it is open, else the wheel in use.
    const bool none = s.wheel.open ? s.wheel.useNone : s.wheel.type == WheelType::None;
    if (none) {
        if (on) {
            message(QStringLiteral("Need filter transport for ZOF"), 1);
            s.setupRun.zeroOtherFilters = false;
        }
        changed();
        return;
    }
    message(on ? QStringLiteral("Pressing a filter button will change to the filter, 0 the other "
                                "filter counts and set the current filter count to 1")
               : QStringLiteral("Pressing a filter button will change to that filter and leave "
                                "the current filter counts alone"));
    changed();
}

void Core::setRepeatRun(bool on) {
    if (state.setupRun.repeatRun == on) return;
    state.setupRun.repeatRun = on;
    message(on ? QStringLiteral("Continuous integrations. Filters runs repeat until stopped using "
                                "the entered counts for each run")
               : QStringLiteral("Normal Camera operation using entered file counts. Focus mode is "
                                "continuous by default. Only one Full-frame image taken if not "
                                "saving"));
    changed();
}

void Core::setInterruptsOff(bool on) {
    if (state.setupRun.interruptsOff == on) return;
    state.setupRun.interruptsOff = on;
    message(on ? QStringLiteral("Interrupts will be disabled when reading camera")
               : QStringLiteral("Interrupts will not be disabled when reading camera. If images "
                                "show noise, switch this on"));
    changed();
}

void Core::setSaveProcessed(bool on) {
    if (state.setupRun.saveProcessed == on) return;
    state.setupRun.saveProcessed = on;
    message(on ? QStringLiteral("All images will be saved with selected stretch and dark subtract "
                                "options applied")
               : QStringLiteral("Images will be saved raw"));
    changed();
}

void Core::setSaveImages(bool on) {
    if (state.setupRun.saveImages == on) return;
    state.setupRun.saveImages = on;
    message(on ? QStringLiteral("All images taken will be automatically saved")
               : QStringLiteral("No images taken will be automatically saved"));
    changed();
}

void Core::waitMessage(bool onceClicked) {
    const RunValues& r = state.run;
    const QString first = QStringLiteral("Will wait ") + r.waitSeconds +
                          QStringLiteral(" seconds before the first image is taken");
    const QString always = QStringLiteral("Will always wait for ") + r.waitSeconds +
                           QStringLiteral(" seconds before each image is taken");
    QString text;
    if (onceClicked) {
        if (r.waitOnce)
            text = first;
        else
            text = r.waitAlways ? always : QStringLiteral(" Will not wait before taking images");
    } else {
        if (r.waitAlways)
            text = always;
        else
            text = r.waitOnce ? first : QStringLiteral("Will not wait before taking images");
    }
    message(text);
}

void Core::setWaitOnce(bool on) {
    if (state.run.waitOnce == on) return;
    state.run.waitOnce = on;
    if (on) setWaitAlways(false);
    waitMessage(true);
    changed();
}

void Core::setWaitAlways(bool on) {
    if (state.run.waitAlways == on) return;
    state.run.waitAlways = on;
    if (on) setWaitOnce(false);
    waitMessage(false);
    changed();
}

void Core::setButtons(bool on) {
    if (state.iface.pictureButtons == on) return;
    state.iface.pictureButtons = on;
    // Every window with picture buttons dresses them again when it is shown anew.
    changed();
}

void Core::setAutoStretch(bool on) {
    RunValues& r = state.run;
    if (r.autoStretch == on) return;
    r.autoStretch = on;
    if (!on) {
        setLimitsAs16Bit(false);
    } else if (r.applyStretch) {
        message(QStringLiteral("Automatic stretch will be applied to display. Check Processed to "
                               "save the image stretch applied"));
    } else {
        message(QStringLiteral("Min and Max Pixel values displayed"));
    }
    changed();
}

void Core::setLimitsAs16Bit(bool on) {
    RunValues& r = state.run;
    if (r.limitsAs16Bit == on) return;
    r.limitsAs16Bit = on;
    // Both off: the limits remembered when ZF went on come back.
    if (!r.limitsAs16Bit && !r.autoStretch) {
        r.stretchMin = QString::number(state.contrast.savedMinStretch);
        r.stretchMax = QString::number(state.contrast.savedMaxStretch);
    }
    // ZF runs with Auto: switching ZF on switches Auto on.
    if (r.limitsAs16Bit && !r.autoStretch) setAutoStretch(true);
    // Switching ZF on remembers the Min and Max limits for when it goes off again; either way the
    // Message line says how pixel values are now shown (12 bits on the SXL8).
    QString text;
    if (r.limitsAs16Bit) {
        state.contrast.savedMinStretch = leadingInt16(r.stretchMin);
        state.contrast.savedMaxStretch = leadingInt16(r.stretchMax);
        text =
            state.camera.model == CameraModel::Sxl8
                ? QStringLiteral("Pixel values are displayed as 12-bit values in the range 0-4095")
                : QStringLiteral(
                      "Pixel values are displayed as 16-bit values in the range 0-65535");
    } else {
        text = QStringLiteral("Pixel values are displayed as 8-bit values in the range 0-255");
    }
    message(text);
    changed();
}

} // namespace ombrel::core
