// The names by which automation, the accessibility tree and older notes find every window,
// control and menu action: each window's objectName and the sorted objectNames below it are held
// against tests/app/object_names.txt. A rename inside the code leaves them as they are; a change
// here is a change of what the outside sees, and the list is edited with it on purpose.
#include "app_fixture.hpp"

#include "app/windows/AboutWindow.hpp"
#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/DarkLibraryWindow.hpp"
#include "app/windows/DirectorySetupWindow.hpp"
#include "app/windows/FilterTransportWindow.hpp"
#include "app/windows/FitsHeaderWindow.hpp"
#include "app/windows/FocusStarWindow.hpp"
#include "app/windows/HistogramWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/InterfaceWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/ManualWaitWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QAction>
#include <QFile>

#include <algorithm>
#include <functional>
#include <map>

namespace ombrel::app::test {
namespace {

using ObjectNamesTest = AppTest;

// "[Form]" lines, then one objectName a line; "#" begins a comment.
std::map<QString, QStringList> expectedNames() {
    QFile file(QStringLiteral(OBJECT_NAMES_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    std::map<QString, QStringList> names;
    QString form;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            form = line.mid(1, line.size() - 2);
            names[form]; // a window may have no named controls
        } else
            names[form].append(line);
    }
    return names;
}

// Every named widget and action of the window (Qt's own helpers, named "qt_…", left out).
QStringList namesIn(const Form& window) {
    QStringList names;
    for (const QObject* child : window.findChildren<QObject*>()) {
        if (qobject_cast<const QWidget*>(child) == nullptr &&
            qobject_cast<const QAction*>(child) == nullptr)
            continue;
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ObjectNamesTest, EveryWindowKeepsTheNamesOfItsControlsAndMenuActions) {
    Program& p = start();
    const std::map<QString, QStringList> expected = expectedNames();
    ASSERT_FALSE(expected.empty()) << "no list at " OBJECT_NAMES_FILE;
    const std::vector<std::function<Form&()>> windows = {
        [&]() -> Form& { return p.forms.get<MainWindow>(); },
        [&]() -> Form& { return p.forms.get<SetupRunWindow>(); },
        [&]() -> Form& { return p.forms.get<RunWindow>(); },
        [&]() -> Form& { return p.forms.get<InfoWindow>(); },
        [&]() -> Form& { return p.forms.get<CameraSetupWindow>(); },
        [&]() -> Form& { return p.forms.get<FilterTransportWindow>(); },
        [&]() -> Form& { return p.forms.get<InterfaceWindow>(); },
        [&]() -> Form& { return p.forms.get<BackgroundWindow>(); },
        [&]() -> Form& { return p.forms.get<DirectorySetupWindow>(); },
        [&]() -> Form& { return p.forms.get<FitsHeaderWindow>(); },
        [&]() -> Form& { return p.forms.get<HistogramWindow>(); },
        [&]() -> Form& { return p.forms.get<AboutWindow>(); },
        [&]() -> Form& { return p.forms.get<ManualWaitWindow>(); },
        [&]() -> Form& { return p.forms.get<FocusStarWindow>(); },
        [&]() -> Form& { return p.forms.get<DarkLibraryWindow>(); },
    };
    QStringList seen;
    for (const auto& open : windows) {
        const Form& window = open();
        const QString form = window.objectName();
        seen.append(form);
        const QStringList actual = namesIn(window);
        const auto found = expected.find(form);
        EXPECT_TRUE(found != expected.end() && found->second == actual)
            << "the names of window " << form.toStdString() << " changed; they are now:\n["
            << form.toStdString() << "]\n"
            << actual.join(QLatin1Char('\n')).toStdString();
    }
    for (const auto& [form, names] : expected)
        EXPECT_TRUE(seen.contains(form)) << "no window is named " << form.toStdString();
}

} // namespace
} // namespace ombrel::app::test
