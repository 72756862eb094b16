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

    std::array<QRadioButton*, 4> serialPortOptions{};   // Cport1, CPort2, CPort3, CPort4
    std::array<QRadioButton*, 3> parallelPortOptions{}; // lport1 .. lport3
    QPushButton* serialWiringButton = nullptr;   // "C"
    QPushButton* parallelWiringButton = nullptr; // "P"
    QCheckBox* homeyerBox = nullptr;
    QCheckBox* cfw8Box = nullptr;
    QCheckBox* manualBox = nullptr;
    QCheckBox* noWheelBox = nullptr;
    std::array<QLineEdit*, 12> filterNameBoxes{}; // the filter-name table
    QPushButton* okButton = nullptr;
};

} // namespace ombrel::app
