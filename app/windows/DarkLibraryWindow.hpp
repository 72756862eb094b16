// The Dark Library window (form DarkLibrary): the master darks kept in the dark library's
// folder, one row each, and Delete for a master that is no longer wanted.
#pragma once

#include "app/core/darklibrary/DarkLibrary.hpp"
#include "app/windows/Form.hpp"

#include <QStringList>
#include <QTableWidget>

#include <vector>

namespace ombrel::app {

class DarkLibraryWindow : public Form {
  public:
    explicit DarkLibraryWindow(Program& program);
    // The masters the library knew at its last look (a Take Darks just finished adds one).
    void refresh() override;
    // Delete: the selected master's file goes once the operator says so.
    void deleteSelected();

    // One row of the table: Camera, Binning, Frame, Exposure, Darks combined, Date, Hot pixels.
    static QStringList rowOf(const core::MasterEntry& master);

    QLabel* folderLabel = nullptr;
    QTableWidget* masterTable = nullptr;
    QLabel* summaryLine = nullptr; // how many masters, or that there are none yet
    QPushButton* deleteButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* closeButton = nullptr;

  protected:
    // The folder is looked at afresh each time the window opens: files may have been copied in.
    void showEvent(QShowEvent* event) override;

  private:
    // The table filled from the library's masters, the selection kept on the same file.
    void fill();
    void showFolder();
    QString selectedPath() const;

    std::vector<QStringList> shownRows_;
    QStringList shownPaths_;
};

} // namespace ombrel::app
