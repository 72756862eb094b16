// The image file routines side by side with CFITSIO on a 660 x 500 16-bit frame, and the
// stretch and display bitmap of a full frame and of a 100 x 100 focus frame. Files go to a
// scratch folder under the system's temporary folder (TMPDIR).
#include "imagefile/bmp_header_template.hpp"
#include "ombrel/imagefile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fitsio.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int frameWidth = 660, frameHeight = 500;

// Each value is the low 16 bits of i * 40503, so every run gets the same pixels: 0, 40503, then
// 81006 - 65536 = 15470. As the factor is odd, 65536 pixels in a row hold each 16-bit value once,
// and a 660 x 500 frame covers the whole range five times over.
std::vector<std::uint16_t> frame(int width, int height) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>(i * 40503u);
    return pixels;
}

// Owns one folder of its own name for the life of a benchmark function. It is declared ahead of
// the loop, so making and removing the folder stays out of the timing.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "ombrel-bench-XXXXXX";
        // mkdtemp writes the folder's real name over the six X's, so the string must be writable
        // and path_ can be taken from it only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        // With an error code remove_all reports a failed removal there instead of throwing; an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// FITS header cards are 80 characters with no line ends: 12 of text and 68 spaces here, so the 11
// cards make 880 bytes.
const std::string extraHeader = [] {
    std::string cards;
    for (int i = 0; i < 11; ++i)
        cards += std::string("COMMENT card").append(68, ' ');
    return cards;
}();

// CFITSIO routines given a nonzero status leave it set and skip their work, so the first failure
// lasts to the single check at the end.
void cfitsioWrite(const std::string& path, std::vector<std::uint16_t>& pixels) {
    int status = 0;
    fitsfile* file = nullptr;
    // The leading ! lets CFITSIO replace an existing file. Without it the second iteration would
    // fail, as each one writes to the same path.
    fits_create_file(&file, ("!" + path).c_str(), &status);
    long naxes[2] = {frameWidth, frameHeight};
    // USHORT_IMG stores signed 16-bit values with an offset of 32768, which is how FITS holds
    // unsigned pixels.
    fits_create_img(file, USHORT_IMG, 2, naxes, &status);
    fits_write_img(file, TUSHORT, 1, static_cast<LONGLONG>(pixels.size()), pixels.data(), &status);
    fits_close_file(file, &status);
    if (status != 0) throw std::runtime_error("CFITSIO write failed");
}

void BM_SaveFits_660x500(benchmark::State& state) {
    ScratchDir dir;
    auto pixels = frame(frameWidth, frameHeight);
    std::string path = dir.file("ours.fts");
    for (auto _ : state)
        SaveFits(path.c_str(), pixels.data(), frameHeight, frameWidth, 16, extraHeader.data(),
                 static_cast<int32_t>(extraHeader.size()));
    // The 64-bit iteration count comes first, so the whole product is computed in 64 bits; one
    // frame is 660000 bytes.
    state.SetBytesProcessed(state.iterations() * 2 * frameWidth * frameHeight);
}
// Wall clock time counts the waits for the disk, which CPU time would leave out.
BENCHMARK(BM_SaveFits_660x500)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CfitsioWrite_660x500(benchmark::State& state) {
    ScratchDir dir;
    auto pixels = frame(frameWidth, frameHeight);
    std::string path = dir.file("cfitsio.fits");
    for (auto _ : state)
        cfitsioWrite(path, pixels);
    state.SetBytesProcessed(state.iterations() * 2 * frameWidth * frameHeight);
}
BENCHMARK(BM_CfitsioWrite_660x500)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadFits_660x500(benchmark::State& state) {
    ScratchDir dir;
    auto pixels = frame(frameWidth, frameHeight);
    std::string path = dir.file("ours.fts");
    // Written once before the loop, with no extra cards, so only reading is timed.
    SaveFits(path.c_str(), pixels.data(), frameHeight, frameWidth, 16, nullptr, 0);
    std::vector<std::uint16_t> read(pixels.size());
    for (auto _ : state) {
        int16_t naxis1 = 0, naxis2 = 0, headerBytes = 0, bitpix = 0, bzero = 0;
        // The header has to be read first: its size, dimensions, bitpix and bzero are what
        // ReadFits is called with. The int16_t dimensions are multiplied as int, so 330000 pixels
        // do not overflow.
        ReadFitsHeader(path.c_str(), &naxis1, &naxis2, &headerBytes, &bitpix, &bzero);
        ReadFits(path.c_str(), read.data(), static_cast<uint16_t>(headerBytes), naxis1 * naxis2,
                 bitpix, bzero);
        benchmark::DoNotOptimize(read.data());
    }
    // Compared once after the loop, outside the timing. The buffer starts as zeros, so a read that
    // never filled it shows up here.
    if (read != pixels) state.SkipWithError("pixels differ");
    state.SetBytesProcessed(state.iterations() * 2 * frameWidth * frameHeight);
}
BENCHMARK(BM_ReadFits_660x500)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CfitsioRead_660x500(benchmark::State& state) {
    ScratchDir dir;
    auto pixels = frame(frameWidth, frameHeight);
    std::string path = dir.file("cfitsio.fits");
    cfitsioWrite(path, pixels);
    std::vector<std::uint16_t> read(pixels.size());
    for (auto _ : state) {
        int status = 0, bitpix = 0, naxis = 0, anyNull = 0;
        long naxes[2] = {0, 0};
        fitsfile* file = nullptr;
        fits_open_file(&file, path.c_str(), READONLY, &status);
        fits_get_img_param(file, 2, &bitpix, &naxis, naxes, &status);
        // Asking for TUSHORT makes CFITSIO undo the stored offset, so the values compare directly
        // with the source; the null pointer turns off its check for undefined pixels.
        fits_read_img(file, TUSHORT, 1, naxes[0] * naxes[1], nullptr, read.data(), &anyNull,
                      &status);
        fits_close_file(file, &status);
        benchmark::DoNotOptimize(read.data());
    }
    if (read != pixels) state.SkipWithError("pixels differ");
    state.SetBytesProcessed(state.iterations() * 2 * frameWidth * frameHeight);
}
BENCHMARK(BM_CfitsioRead_660x500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the display does with each new frame: stretch, then write the bitmap. Argument pairs
// are width and height; the focus frame goes through focstretch as in the focus loop.
void BM_Stretch(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto raw = frame(width, height);
    auto pixels = raw;
    // 100 x 100 is exactly the limit and goes to focstretch; 660 x 500, at 330000 pixels, goes to
    // Framestretch.
    auto stretch = width * height > 100 * 100 ? Framestretch : focstretch;
    for (auto _ : state) {
        state.PauseTiming();
        // The stretch changes the pixels in place, so each iteration starts again from the raw
        // frame, with the timer stopped during the copy. Otherwise later iterations would stretch
        // data already stretched.
        pixels = raw;
        state.ResumeTiming();
        stretch(1, 1.0f, 20 * 256, 200 * 256, pixels.data(), width * height);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Stretch)->Args({660, 500})->Args({100, 100})->Unit(benchmark::kMicrosecond);

void BM_FullBmpGen(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    ScratchDir dir;
    auto pixels = frame(width, height);
    // The header is built once and handed to each call along with the width and height, so
    // building it is not timed.
    auto header = ombrel::imagefile::makeBmpHeaderTemplate();
    std::string path = dir.file("S8buffer.bmp");
    for (auto _ : state)
        FullBmpGen(path.c_str(), pixels.data(), width * height, width, height, header.data());
}
BENCHMARK(BM_FullBmpGen)
    ->Args({660, 500})
    ->Args({100, 100})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_StretchAndBitmap(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    ScratchDir dir;
    auto raw = frame(width, height);
    auto pixels = raw;
    auto header = ombrel::imagefile::makeBmpHeaderTemplate();
    std::string path = dir.file("S8focbuf.bmp");
    auto stretch = width * height > 100 * 100 ? Framestretch : focstretch;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = raw;
        state.ResumeTiming();
        // The bitmap is made from the pixels the stretch has just left in the array, so the order
        // matters and both steps are timed together.
        stretch(1, 1.0f, 20 * 256, 200 * 256, pixels.data(), width * height);
        FullBmpGen(path.c_str(), pixels.data(), width * height, width, height, header.data());
    }
}
BENCHMARK(BM_StretchAndBitmap)
    ->Args({660, 500})
    ->Args({100, 100})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
