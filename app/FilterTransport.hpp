// The Filter Transport Setup window: the wheel's port, the wheel type (Homeyer rotor, CFW-8,
// manual or none) and the table of filter names. Each showing rebuilds it from the state.
#pragma once

#include "app/Form.hpp"

#include <array>

namespace ombrel::app {

class FilterTransport : public Form {
  public:
    explicit FilterTransport(Program& program);
    void load() override;

    // "Ok": wheelType from the boxes, the whole store saved, the window unloaded.
    void Command1_Click();
    // The same procedure as the main window's load step runs it: when the window is not open,
    // its boxes would only be rebuilt from wheelType, so wheelType stands (0 for a value that
    // is no wheel) and the window is not created for it.
    static void okProcedure(Program& p);
    // Run once at start-up: the load step twice, then the window goes again.
    static void initsetup(Program& p);

    std::array<QRadioButton*, 4> CPort{}; // Cport1, CPort2, CPort3, CPort4
    std::array<QRadioButton*, 3> lport{}; // lport1 .. lport3
    QPushButton* Command2 = nullptr;      // "C"
    QPushButton* Command3 = nullptr;      // "P"
    QCheckBox* userotor = nullptr;
    QCheckBox* usecfw8 = nullptr;
    QCheckBox* usemanual = nullptr;
    QCheckBox* usenone = nullptr;
    std::array<QLineEdit*, 12> filter1{}; // the filter-name table
    QPushButton* Command1 = nullptr;

  private:
    void userotor_Click();
    void usecfw8_Click();
    void usemanual_Click();
    void usenone_Click();
    void homeyerTips();
    void cfw8Tips();
    // Setup Run rows 1..6 enabled, buttons named after filter1(first .. first + 5).
    void dressRows(int first, int usable);
    void fillEmptyQuantities();
};

} // namespace ombrel::app
