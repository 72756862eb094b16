// A core on a fresh Settings store with the real image library, the SXL8 chosen and every
// Message-line message recorded: the fixture of the contrast and dark-frame tests.
#pragma once

#include "app/core/Core.hpp"
#include "tests/support/arrange_state.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace ombrel::core::test {

class Sxl8Core : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        core = std::make_unique<Core>(options);
        core->messageObserver = [this](int16_t status, const QString& text) {
            messages.push_back({status, text});
        };
        core->initialState();
        core->loadSettings();
        core->buildBmpHeaderTemplate();
        core->camera.selectModel(CameraModel::Sxl8);
        core->focusFrame.resizeBuffers();
        messages.clear();
    }

    ProgramState& s() { return test::arrange(*core); }
    bool said(int16_t status, const char* text) const {
        return std::find(messages.begin(), messages.end(),
                         std::make_pair(status, QString::fromUtf8(text))) != messages.end();
    }

    QTemporaryDir dir;
    std::unique_ptr<Core> core;
    std::vector<std::pair<int16_t, QString>> messages;
};

} // namespace ombrel::core::test
