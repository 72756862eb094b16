// The open and save folders picked in the Directory Setup window: Keep adds the separator,
// creating a folder, copying a half, Cancel, and the folders that are refused.
#include "app/core/Core.hpp"
#include "tests/support/arrange_state.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ombrel::core {
namespace {

// Each test gets its own Core over a throwaway folder tree and drives the directory setup as the
// window would. load() takes the folders in force into the open and save halves and remembers
// them. The list, copy and create calls then change only those halves, until keeping writes them
// back to the settings or discarding restores the remembered ones. Folders in force end with a
// separator and those in the halves do not, so many expectations differ only by that slash.
class DirectoriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        QDir(root).mkpath("Images/Old");
        QDir(root).mkpath("program");
        CoreOptions options;
        // The settings file lies inside the temporary folder, so no test reads or writes the
        // settings of whoever runs it.
        options.settingsPath = root + "/Ombrel.ini";
        options.programFolder = root + "/program";
        core = std::make_unique<Core>(options);
        core->initialState();
        core->loadSettings();
        // Set after loadSettings(), so that nothing it reads replaces these folders, and before
        // load(), which takes its values from them.
        s().files.openFolder = root + "/Images/";
        s().files.saveFolder = root + "/Images/";
        core->directorySetup.load();
    }
    ProgramState& s() { return test::arrange(*core); }
    DirectorySetupValues& d() { return test::arrange(*core).directories; }

    // Declared before core, so it is destroyed after it: the folder is still on disk while Core
    // shuts down.
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<Core> core;
};

// When a folder in force is gone, both lists open on the operator's image folder, or home when
// there is none yet; never on the program's folder (for an installed program, under /usr).
TEST_F(DirectoriesTest, OpensOnTheFoldersInForceOrOnTheOperatorsOwnFolder) {
    EXPECT_EQ(d().open.list, root + "/Images");
    EXPECT_EQ(d().save.current, root + "/Images");
    // Both variables are redirected because the home folder comes from the first and the per-user
    // data folder from the second. They belong to the whole process, so they are put back at the
    // end.
    const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", (root + "/home").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + "/home/data").toLocal8Bit());
    QDir(root).mkpath("home");
    struct Case {
        const char* openFolder;
        const char* saveFolder;
        bool userFolderThere;
        const char* opensOn;
    } const cases[] = {
        {"/gone/", "/Images/", false, "/home"},
        {"/Images/", "/gone/", true, "/home/data/Ombrel"},
        {"/gone/", "/gone/", true, "/home/data/Ombrel"},
    };
    // The order matters: the first case needs the image folder to be missing, and the second
    // creates it for good.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.openFolder) + " " + c.saveFolder);
        if (c.userFolderThere) QDir(root).mkpath("home/data/Ombrel");
        s().files.openFolder = root + c.openFolder;
        s().files.saveFolder = root + c.saveFolder;
        core->directorySetup.load();
        // One missing folder moves both halves. In the first case the save folder still exists,
        // yet its list opens on home too.
        EXPECT_EQ(d().open.list, root + c.opensOn);
        EXPECT_EQ(d().save.list, root + c.opensOn);
        EXPECT_EQ(d().savedOpenFiles, root + c.openFolder) << "Cancel puts back what was in force";
    }
    qputenv("HOME", home);
    // qgetenv gives an empty array for an unset variable, so empty is put back as unset.
    if (data.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);
}

TEST_F(DirectoriesTest, KeepAddsTheSeparatorAndCancelPutsTheFoldersBack) {
    // The flag picks the half: true is the save folder, false the open folder.
    core->directorySetup.folderListChanged(true, root + "/Images/Old");
    EXPECT_EQ(d().save.current, root + "/Images/Old");
    core->directorySetup.copySaveFolderToOpen();
    EXPECT_EQ(d().open.list, root + "/Images/Old");
    ASSERT_TRUE(core->directorySetup.keepChosenFolders());
    EXPECT_EQ(s().files.saveFolder, root + "/Images/Old/");
    EXPECT_EQ(s().files.openFolder, root + "/Images/Old/");

    core->directorySetup.load();
    // The current folder is written directly, as a typed path would be, without going through the
    // list. "/" already ends in a separator and must not become "//".
    d().save.current = "/";
    d().open.current = root;
    // As root the root folder can be written; as anyone else it is refused, also in red.
    if (core->directorySetup.keepChosenFolders()) {
        EXPECT_EQ(s().files.saveFolder, "/") << "a root stays as it is";
    } else {
        EXPECT_EQ(core->messageStatus(), 1);
    }

    // Loading again makes the folders now in force the ones to return to, whichever branch ran
    // above.
    core->directorySetup.load();
    core->directorySetup.folderListChanged(false, root);
    core->directorySetup.copyOpenFolderToSave();
    core->directorySetup.discardChosenFolders();
    EXPECT_EQ(s().files.saveFolder, d().savedSaveFiles);
    EXPECT_EQ(s().files.openFolder, d().savedOpenFiles);
}

TEST_F(DirectoriesTest, CreatingANewFolderMovesTheListIntoIt) {
    d().open.newName = "Nights";
    core->directorySetup.createFolder(false);
    EXPECT_TRUE(QDir(root + "/Images/Nights").exists());
    EXPECT_EQ(d().open.current, root + "/Images/Nights");
    EXPECT_EQ(d().open.list, root + "/Images/Nights");
}

TEST_F(DirectoriesTest, AFolderThatCannotBeCreatedIsSaidInRedAndTheListStays) {
    // "Old" already exists from SetUp, "a/b" is more than one name, and ".." would be the parent
    // folder.
    const char* names[] = {"Old", "a/b", ".."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        d().save.newName = name;
        core->directorySetup.createFolder(true);
        EXPECT_EQ(core->messageStatus(), 1);
        EXPECT_TRUE(core->messageText().startsWith("Cannot create "))
            << core->messageText().toStdString();
        EXPECT_EQ(d().save.current, root + "/Images");
        EXPECT_EQ(d().save.list, root + "/Images");
    }
    // Refusing "a/b" must not leave its first part behind on the disk.
    EXPECT_FALSE(QDir(root + "/Images/a").exists());
}

TEST_F(DirectoriesTest, AFolderThatIsNotThereIsNotKept) {
    d().open.current = root + "/typed/but/missing";
    EXPECT_FALSE(core->directorySetup.keepChosenFolders());
    EXPECT_EQ(core->messageStatus(), 1);
    EXPECT_TRUE(core->messageText().contains("does not exist"));
    EXPECT_EQ(s().files.openFolder, root + "/Images/");

    // The open folder is made good again, so that only the save folder can cause the second
    // refusal.
    d().open.current = root + "/Images";
    d().save.current = root + "/nowhere";
    EXPECT_FALSE(core->directorySetup.keepChosenFolders());
    EXPECT_TRUE(core->messageText().startsWith("Not kept: the save folder"));
    EXPECT_EQ(s().files.saveFolder, root + "/Images/");
}

TEST_F(DirectoriesTest, TheDrivesBeginWithTheRootAndTheHomeFolder) {
    const QStringList drives = directoryDrives();
    ASSERT_GE(drives.size(), 2);
    EXPECT_EQ(drives[0], "/");
    EXPECT_EQ(drives[1], QDir::homePath());
    // Home also lies under "/", so a path inside it matches both drives and the longer one must
    // win.
    EXPECT_EQ(driveOf(QDir::homePath() + "/x/y", drives), QDir::homePath());
    EXPECT_EQ(driveOf("/usr/share", drives), "/");
}

} // namespace
} // namespace ombrel::core
