// File > Save: a file of the name the save writes (".fts" added as the save adds it) is replaced
// only when the operator says so.
#include "app_fixture.hpp"

#include "app/windows/MainWindow.hpp"

#include <QFile>
#include <QFileInfo>

namespace ombrel::app::test {
namespace {

using SaveFileTest = AppTest;

TEST_F(SaveFileTest, SaveAsksBeforeReplacingAFile) {
    Program& p = start(QStringLiteral(OMBREL_TEST_BIN_DIR)); // the real image library saves
    MainWindow& main = p.forms.get<MainWindow>();
    std::vector<QString> asked;
    bool replace = false;
    p.confirmReplace = [&](const QString& file) {
        asked.push_back(file);
        return replace;
    };
    const QString earlier = dir.path() + "/M31.fts";
    const auto writeEarlier = [&] {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("taken earlier");
    };
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    for (const QString& chosen : {dir.path() + "/M31", dir.path() + "/M31.fts"}) {
        SCOPED_TRACE(chosen.toStdString());
        writeEarlier();
        asked.clear();
        replace = false;
        main.saveAs(chosen);
        EXPECT_EQ(asked, std::vector<QString>{earlier});
        EXPECT_EQ(content(earlier), "taken earlier");

        replace = true;
        main.saveAs(chosen);
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_TRUE(content(earlier).startsWith("SIMPLE  =")) << "replaced by the frame";
        EXPECT_TRUE(sawMessage(0, "Saved " + earlier));
    }

    // A new name: no question.
    asked.clear();
    main.saveAs(dir.path() + "/M42");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/M42.fts"));
}

} // namespace
} // namespace ombrel::app::test
