// The Info window's words for its figures: the boxes show exactly these texts.
#include "app/core/ShownTexts.hpp"

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

// One row of the table: the figures, the box asked for, and its exact text in UTF-8. The name
// appears only when the row fails.
struct InfoCase {
    const char* name;
    InfoValues info;
    InfoField field;
    const char* shown;
};

// Starts from default figures and applies one change, so a row spells out only what it is about.
// The parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
InfoValues with(void (*change)(InfoValues&)) {
    InfoValues info;
    change(info);
    return info;
}

// Rows with {} pin what a box shows before anything has happened. Unset and zero are different: a
// download not yet made shows nothing, one of 0 seconds shows "<1". Durations split into hours,
// minutes and seconds, 3665 = 3600 + 60 + 5 giving "01:01:05", and the hours may grow past two
// digits, as 360059 does with "100:00:59".
TEST(InfoText, EachBoxShowsItsFigureInTheWindowsWords) {
    const InfoCase cases[] = {
        {"a fresh exposure box", {}, InfoField::ExposureLeft, "00:00:00"},
        {"an exposure of 1 h 1 min 5 s", with([](InfoValues& i) { i.exposureSecondsLeft = 3665; }),
         InfoField::ExposureLeft, "01:01:05"},
        {"a run of more than 99 hours keeps all the hours",
         with([](InfoValues& i) { i.runSecondsLeft = 360000 + 59; }), InfoField::RunLeft,
         "100:00:59"},
        {"no end time yet", {}, InfoField::EndTime, ""},
        {"an end at 23:59", with([](InfoValues& i) {
             i.endTime = EndTimeShown::At;
             // This is 86399, the last second of the day. The seconds are cut off and not rounded,
             // or the box would show 24:00.
             i.endSecondsOfDay = 23 * 3600 + 59 * 60 + 59;
         }),
         InfoField::EndTime, "23:59"},
        {"an end cleared by a reset",
         with([](InfoValues& i) { i.endTime = EndTimeShown::ClearedByReset; }), InfoField::EndTime,
         "--:--"},
        {"an end cleared when the run ends",
         with([](InfoValues& i) { i.endTime = EndTimeShown::ClearedAtEnd; }), InfoField::EndTime,
         "--/--"},
        {"no darks", {}, InfoField::Darks, "None"},
        {"a focus dark after a full one",
         with([](InfoValues& i) { i.darks = DarksShown::FocusKeptWithFull; }), InfoField::Darks,
         "Full+Focus"},
        {"a focus dark alone", with([](InfoValues& i) { i.darks = DarksShown::FocusKeptOnly; }),
         InfoField::Darks, "Focus-Full"},
        {"a full dark after a focus one",
         with([](InfoValues& i) { i.darks = DarksShown::FullKeptWithFocus; }), InfoField::Darks,
         "Full+Foc"},
        {"a full dark alone", with([](InfoValues& i) { i.darks = DarksShown::FullKeptOnly; }),
         InfoField::Darks, "Full-Foc"},
        {"nothing counted yet", {}, InfoField::FilterCount, ""},
        {"the third image", with([](InfoValues& i) { i.filterCount = 3; }), InfoField::FilterCount,
         "3"},
        {"nothing saved yet", {}, InfoField::Saved, ""},
        {"two saved of five", with([](InfoValues& i) { i.saved = 2; }), InfoField::Saved, "2"},
        {"no read yet", {}, InfoField::Download, ""},
        {"a read of 2.5 s", with([](InfoValues& i) { i.downloadSeconds = 2.5; }),
         InfoField::Download, "2.5"},
        {"a read within the same second", with([](InfoValues& i) { i.downloadSeconds = 0; }),
         InfoField::Download, "<1"},
    };
    for (const InfoCase& c : cases)
        EXPECT_EQ(infoText(c.info, c.field), QString::fromUtf8(c.shown)) << c.name;
}

} // namespace
} // namespace ombrel::core
