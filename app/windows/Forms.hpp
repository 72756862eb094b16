// The window registry: a window is created the first time it is touched (its load step runs
// then), kept, and unloaded again by its own close or by the program; touching it afterwards
// creates it afresh.
#pragma once

#include "app/windows/Form.hpp"

#include <QPointer>

#include <map>
#include <typeindex>
#include <vector>

namespace ombrel::app {

class Program;

class Forms {
  public:
    explicit Forms(Program& program) : program_(program) {}
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    template <class T> T& get() {
        if (T* existing = loaded<T>()) return *existing;
        auto* form = new T(program_);
        forms_[std::type_index(typeid(T))] = form;
        order_.push_back(form);
        if (!form->loadDeferred()) form->load();
        return *form;
    }

    template <class T> T* loaded() const {
        auto found = forms_.find(std::type_index(typeid(T)));
        return found == forms_.end() ? nullptr : static_cast<T*>(found->second.data());
    }

    template <class T> void unload() {
        if (T* form = loaded<T>()) unload(*form);
    }

    // Runs the window's unload step; unloads it unless the step refused. True when unloaded.
    bool close(Form& form);
    // Unloads without asking: hidden now, destroyed once control is back in the event loop.
    void unload(Form& form);
    bool isUnloading(const Form& form) const { return unloading_ == &form; }

    // The loaded windows, the most recently created first.
    std::vector<Form*> newestFirst() const;

  private:
    Program& program_;
    std::map<std::type_index, QPointer<Form>> forms_;
    std::vector<QPointer<Form>> order_;
    std::vector<QPointer<Form>> dying_;
    const Form* unloading_ = nullptr;
};

} // namespace ombrel::app
