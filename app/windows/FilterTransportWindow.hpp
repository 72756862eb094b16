// The Filter Transport Setup window: the wheel's port, the wheel type (Homeyer rotor, CFW-8,
// manual or none) and the table of filter names. It shows the core's wheel setup; the core's
// steps decide what each box does to the Setup Run window's rows.
#pragma once

#include "app/windows/Form.hpp"

#include <array>

namespace ombrel::app {

class FilterTransportWindow : public Form {
  public:
    explicit FilterTransportWindow(Program& program);
    // The load step: the boxes from wheelType, each change running its step.
    void load() override;
    void refresh() override;
    bool queryUnload() override;

    // "Ok": wheelType from the boxes, the whole store saved, the window unloaded.
    void okPressed();

    std::array<QRadioButton*, 4> CPort{}; // Cport1, CPort2, CPort3, CPort4
    std::array<QRadioButton*, 3> lport{}; // lport1 .. lport3
    QPushButton* serialWiringButton = nullptr;   // "C"
    QPushButton* parallelWiringButton = nullptr; // "P"
    QCheckBox* userotor = nullptr;
    QCheckBox* usecfw8 = nullptr;
    QCheckBox* usemanual = nullptr;
    QCheckBox* usenone = nullptr;
    std::array<QLineEdit*, 12> filter1{}; // the filter-name table
    QPushButton* okButton = nullptr;
};

} // namespace ombrel::app
