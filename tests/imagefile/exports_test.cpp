// The image file routines as the program finds them: by export name in libcamlib1.so, and the
// HX516 library's own focstretch in libcamlib2.so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using StretchFn = void (*)(int32_t, float, int32_t, int32_t, uint16_t*, int32_t);

class Library {
  public:
    explicit Library(const std::string& name)
        : handle_(
              dlopen((std::string(OMBREL_BIN_DIR) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    void* find(const char* name) const { return dlsym(handle_, name); }

  private:
    void* handle_;
};

TEST(Exports, Camlib1ExportsEveryImageFileRoutineByName) {
    Library camlib1("libcamlib1.so");
    ASSERT_TRUE(camlib1.loaded()) << dlerror();
    for (const char* name : {"SaveFits", "ReadFitsHeader", "ReadFits", "Framestretch", "focstretch",
                             "FullBmpGen", "SetMessageBoxHook"})
        EXPECT_NE(camlib1.find(name), nullptr) << name;
}

TEST(Exports, Camlib2sFocstretchDoesTheLinearStretchOnlyOverAllPixels) {
    Library camlib2("libcamlib2.so");
    ASSERT_TRUE(camlib2.loaded()) << dlerror();
    EXPECT_EQ(camlib2.find("Framestretch"), nullptr);
    EXPECT_EQ(camlib2.find("FullBmpGen"), nullptr);
    auto stretch = reinterpret_cast<StretchFn>(camlib2.find("focstretch"));
    ASSERT_NE(stretch, nullptr);

    std::vector<std::uint16_t> pixels = {100, 300, 511, 512, 60000, 40000};
    stretch(1, 1.0f, 256, 512, pixels.data(), 5);
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{0, 44 * 255, 255 * 255, 65535, 65535, 40000}));

    // Bounds above 32767 are read unsigned.
    pixels = {50000, 51210, 60000};
    stretch(1, 1.0f, 51200, 56320, pixels.data(), 3);
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{0, 10 * (65535 / 5120), 65535}));

    // The negative, and every other mode, leave the pixels as they are.
    for (int32_t mode : {2, 0, 3}) {
        pixels = {0, 1000, 65535};
        stretch(mode, 1.0f, 0, 65535, pixels.data(), 3);
        EXPECT_EQ(pixels, (std::vector<std::uint16_t>{0, 1000, 65535})) << mode;
    }
}

} // namespace
} // namespace ombrel
