// The first-run folder for images: the program's own folder only for a program run from where
// it was built; an installed program (under /usr or /opt) uses the per-user folder, also as root,
// who may write its installation folder.
#include "app/core/files/Folders.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ombrel::core {
namespace {

const QString kUser = QStringLiteral("/home/alice/.local/share/Ombrel");

struct FolderCase {
    const char* name;
    const char* programFolder;
    bool asRoot;
    // Whether the program's folder may be written by who runs it: root may write anything, a
    // user the build folder they made, not an installation folder.
    bool writable;
    const char* expected; // "program" or "user"
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstRunFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FirstRunFolder, PicksTheProgramsFolderOnlyWhenItIsNotInstalled) {
    const FolderCase& c = GetParam();
    const QString program = QString::fromUtf8(c.programFolder);
    const QString expected = QString::fromUtf8(c.expected) == QLatin1String("program")
                                 ? QDir::cleanPath(program) + QLatin1Char('/')
                                 : kUser + QLatin1Char('/');
    EXPECT_EQ(chooseFirstRunFolder(program, c.writable, kUser), expected)
        << c.programFolder << (c.asRoot ? " as root" : " as a user");
}

INSTANTIATE_TEST_SUITE_P(
    ProgramFolderTimesRoot, FirstRunFolder,
    ::testing::Values(
        // Run from the build folder: today's behaviour, the folder when it may be written.
        FolderCase{"BuildFolderAsUser", "/home/alice/ombrel/build/bin", false, true, "program"},
        FolderCase{"BuildFolderAsRoot", "/home/alice/ombrel/build/bin", true, true, "program"},
        // A build root made, run by a user who may not write it.
        FolderCase{"BuildFolderOfRootAsUser", "/srv/ombrel/build/bin", false, false, "user"},
        // Installed from the packages, or by cmake --install with its default prefix.
        FolderCase{"UsrLibAsUser", "/usr/lib/x86_64-linux-gnu/ombrel", false, false, "user"},
        FolderCase{"UsrLibAsRoot", "/usr/lib/x86_64-linux-gnu/ombrel", true, true, "user"},
        FolderCase{"UsrLocalAsRoot", "/usr/local/lib/x86_64-linux-gnu/ombrel", true, true, "user"},
        FolderCase{"UsrBinAsRoot", "/usr/bin", true, true, "user"},
        // Unpacked under /opt.
        FolderCase{"OptAsUser", "/opt/ombrel/bin", false, false, "user"},
        FolderCase{"OptAsRoot", "/opt/ombrel/bin", true, true, "user"},
        // Only the folders themselves count, not a name that starts like them, and the path is
        // looked at once cleaned.
        FolderCase{"UsrdataIsNotUsr", "/usrdata/ombrel/build/bin", true, true, "program"},
        FolderCase{"OpticsIsNotOpt", "/optics/build/bin", false, true, "program"},
        FolderCase{"DotDotOutOfUsr", "/usr/../home/alice/build/bin", true, true, "program"},
        FolderCase{"DotDotIntoOpt", "/home/alice/../../opt/ombrel", true, true, "user"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// Through the disk: a writable folder outside /usr and /opt is taken as it is, with its separator.
TEST(FirstRunFolderOnDisk, AWritableBuildFolderIsTakenWithItsSeparator) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(folderWritable(dir.path()));
    EXPECT_EQ(chooseFirstRunFolder(dir.path(), folderWritable(dir.path()), kUser),
              dir.path() + QLatin1Char('/'));
}

} // namespace
} // namespace ombrel::core
