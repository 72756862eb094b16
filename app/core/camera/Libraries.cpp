/*
 * Turns a library file name and an export name into a function pointer, through two caches:
 * libraries by file name, and bound routines by the pair of names. The driver's lookup and the
 * call template both end in resolve, which caches a routine only once it is bound, so a failed
 * lookup starts over next time.
 */
#include "app/core/camera/Libraries.hpp"

#include <QFileInfo>

namespace ombrel::core {

Libraries::Libraries(QString folder, Reporter report)
    : folder_(std::move(folder)), report_(std::move(report)) {}

// The libraries stay loaded for the life of the process: the port layer they share keeps
// its state, and routines already bound stay valid.
Libraries::~Libraries() = default;

// Dropping both caches makes the next lookup load from the new folder; a bound routine left behind
// would still answer from the old one.
void Libraries::setFolder(const QString& folder) {
    folder_ = folder;
    routines_.clear();
    libraries_.clear();
}

void* Libraries::routine(std::string_view file, std::string_view name) {
    // A string_view need not end in a null character, so both names are copied into strings that
    // do.
    const std::string f(file), n(name);
    return reinterpret_cast<void*>(resolve(f.c_str(), n.c_str()));
}

QFunctionPointer Libraries::resolve(const char* file, const char* routine) {
    const QString fileName = QString::fromLatin1(file);
    const auto key = std::make_pair(fileName, QString::fromLatin1(routine));
    if (auto found = routines_.find(key); found != routines_.end()) return found->second;

    // A new name gets an empty entry here, and a failed load resets it to empty, which the test
    // below takes as not loaded.
    auto& library = libraries_[fileName];
    if (!library || !library->isLoaded()) {
        const QString path = folder_ + QLatin1Char('/') + fileName;
        library = std::make_unique<QLibrary>(path);
        if (!QFileInfo::exists(path)) {
            report_(QStringLiteral("Cannot load %1: no such file in %2").arg(fileName, folder_));
            library.reset();
            return nullptr;
        }
        if (!library->load()) {
            report_(QStringLiteral("Cannot load %1: %2").arg(fileName, library->errorString()));
            library.reset();
            return nullptr;
        }
    }
    QFunctionPointer fn = library->resolve(routine);
    if (fn == nullptr) {
        report_(QStringLiteral("Cannot call %1 in %2: %3")
                    .arg(QString::fromLatin1(routine), fileName, library->errorString()));
        return nullptr;
    }
    routines_[key] = fn;
    return fn;
}

} // namespace ombrel::core
