// The four libraries, loaded by file name from the program's own folder and each routine bound
// by its export name at its first call. A library or routine that cannot be found is reported
// (file and reason) and the call is skipped; the next call tries again.
#pragma once

#include "app/core/camera/CameraNames.hpp"

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ombrel::core {

inline const char* const kCamlib1 = "libcamlib1.so";
inline const char* const kCamlib2 = "libcamlib2.so";
inline const char* const kCamlib3 = "libcamlib3.so";
inline const char* const kRotor = "librotor.so";

class Libraries : public RoutineSource {
  public:
    using Reporter = std::function<void(const QString& text)>;

    Libraries(QString folder, Reporter report);
    ~Libraries() override;

    // A routine for the camera driver (the same binding, the same reports).
    void* routine(std::string_view file, std::string_view name) override;

    QString folder() const { return folder_; }
    void setFolder(const QString& folder);

    // The routine, or nullptr after reporting why it cannot be had.
    QFunctionPointer resolve(const char* file, const char* routine);

    // Binds and calls `routine` of `file` with the given arguments; returns false (after the
    // report) when it could not be called.
    template <class Fn, class... Args>
    bool call(const char* file, const char* routine, Args&&... args) {
        auto fn = reinterpret_cast<Fn*>(resolve(file, routine));
        if (fn == nullptr) return false;
        fn(std::forward<Args>(args)...);
        return true;
    }

  private:
    QString folder_;
    Reporter report_;
    std::map<QString, std::unique_ptr<QLibrary>> libraries_;
    std::map<std::pair<QString, QString>, QFunctionPointer> routines_;
};

} // namespace ombrel::core
