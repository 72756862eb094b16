// A program with its Settings store in a temporary folder, its libraries from a chosen folder,
// a screen of a chosen size, and every Message-line message and store write recorded. What the
// core would ask the machine is answered the same everywhere: the clock resolves a nanosecond and
// the camera's real port cannot be reached (kNoCameraPort); a test may answer otherwise.
#pragma once

#include "app/windows/Program.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ombrel::app::test {

// What an operator's click does: the button ends in the wanted state, its step runs.
inline void operate(QAbstractButton* button, bool on) {
    if (button->isChecked() != on) button->click();
}

// What typing into a text box does: the new text, and the edit the window hears.
inline void typeInto(QLineEdit* box, const QString& text) {
    box->setText(text);
    Q_EMIT box->textEdited(text);
}

// Why the real camera port cannot be reached, as the tests' machine answers.
inline constexpr const char* kNoCameraPort = "no parallel port on the test machine";

// Folders of libcamlib1.so stand-ins: "seven" (Timetest gives 7), "zero", "noroutine".
QString fakeLibraries(const char* variant);

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a value into the store before the program starts.
    void store(const QString& section, const QString& key, const QString& value);
    // What the store holds now (a fresh reader of the file).
    QString stored(const QString& section, const QString& key);

    // Creates the program (not started).
    Program& create(const QString& libraryFolder = fakeLibraries("seven"));
    // Creates the program and runs Main.
    Program& start(const QString& libraryFolder = fakeLibraries("seven"));

    // Where the program keeps its master darks: inside the test's temporary folder.
    QString darkLibraryFolder() const;

    bool sawMessage(int16_t status, const QString& text) const;
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().second; }

    QTemporaryDir dir;
    QString settingsPath;
    QString logFolder; // empty: no log of the night
    std::unique_ptr<Program> program;
    std::vector<std::pair<int16_t, QString>> messages;
    std::vector<QString> writes; // "Section/key" in the order written
    QSize screen{1600, 1200};
    bool answerYes = true;
    int questions = 0;
};

} // namespace ombrel::app::test
