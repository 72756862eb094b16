// The program-wide variables: one object, handed to every window and module by reference. Names
// follow the rest of the program; those that mirror a Settings store key keep the key's letters.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

namespace ombrel::app {

// A buffer of 16-bit pixels owned by the program and handed to the libraries by the address of
// its first element. Re-dimensioning discards the content (all pixels 0 afterwards).
struct FrameBuffer {
    int columns = 0;
    int rows = 0;
    std::vector<uint16_t> pixels;

    void dim(int newColumns, int newRows) {
        columns = newColumns;
        rows = newRows;
        pixels.assign(static_cast<size_t>(newColumns) * static_cast<size_t>(newRows), 0);
    }
    uint16_t* data() { return pixels.empty() ? nullptr : pixels.data(); }
};

struct ProgramState {
    int16_t CameraType = 0; // 1 SXL8, 2 HX516, 3 MX516
    int16_t CameraPort = 0; // 888, 632 or 956
    int16_t xMax = 0;
    int16_t yMax = 0;
    int16_t delayUnit = 0;
    int16_t shortDelay = 0;
    int16_t longDelay = 0;
    float expScale = 0;
    int32_t expSeconds = 0;
    int32_t countdownSecs = 0;
    QString lastDownloadTime;
    QString DownloadTimeFind;
    QString DownloadTimeFull;
    int16_t focusIdle = 0;
    int16_t fullIdle = 0;
    int16_t runFilter = 0;
    int16_t darkPending = 0;
    std::array<int16_t, 6> takenCount{};
    int16_t darksTaken = 0;
    int16_t maxQty = 0;
    int32_t runRemaining = 0;
    int16_t imageSaved = 0;
    int16_t quickSaving = 0;
    QString currentFile;
    QString filePath;
    QString fitsHeader;
    QString OpenFiles;
    QString SaveFiles;
    QString TempFiles;
    int16_t wheelType = 0; // 0 none, 1 Homeyer, 2 CFW-8, 3 manual
    int16_t wheelPortLpt = 0;
    int16_t wheelPortCom = 0;
    int16_t currentFilter = 0;
    int16_t HiResTimersOk = 0;
    // Stored window positions in twips, kept as the text read; a top of 0 means none stored.
    QString statTop, statLeft, mainTop, mainLeft, focTop, focLeft, intTop, intLeft;
    int16_t mouseField = 0;
    // The mouse-number box whose context menu is suppressed (the toolkit's form of a hooked box).
    QPointer<QWidget> hookedWnd;
    int16_t focusTaken = 0;
    int16_t fullDarkOk = 0;
    int16_t focusDarkOk = 0;
    int16_t nightVision = 0;
    int16_t loadedFocusLeft = 0;

    FrameBuffer imageArray;
    FrameBuffer darkArray;
    FrameBuffer undoArray;
    FrameBuffer focusArray;
    FrameBuffer focusDarkArray;

    // Entries 1..1078 hold the display bitmap header; entry 0 is never used.
    std::array<uint8_t, 1079> bmpHeaderTemplate{};
};

} // namespace ombrel::app
