/*
 * Ends windows in two stages: unload() takes a form out of the registry at once and leaves its
 * deletion to the event loop, and the destructor deletes whatever is still alive.
 */
#include "app/windows/Forms.hpp"

#include "app/windows/Program.hpp"

#include <algorithm>

namespace ombrel::app {

Forms::~Forms() {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        delete it->data();
    for (auto& form : dying_)
        delete form.data();
}

bool Forms::close(Form& form) {
    const Form* previous = unloading_;
    // The previous value is put back afterwards because an unload step can close further windows,
    // so these calls nest.
    unloading_ = &form;
    const bool unloads = form.queryUnload();
    unloading_ = previous;
    if (unloads) unload(form);
    return unloads;
}

void Forms::unload(Form& form) {
    for (auto it = forms_.begin(); it != forms_.end(); ++it) {
        if (it->second == &form) {
            forms_.erase(it);
            break;
        }
    }
    // Out of both lists before hide(), so a lookup made while the form hides no longer finds it.
    order_.erase(std::remove(order_.begin(), order_.end(), &form), order_.end());
    form.hide();
    dying_.emplace_back(&form);
    form.deleteLater();
    program_.formUnloaded(form);
}

std::vector<Form*> Forms::newestFirst() const {
    std::vector<Form*> forms;
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        if (!it->isNull()) forms.push_back(it->data());
    return forms;
}

} // namespace ombrel::app
