/* The image file routines of libcamlib1.so: FITS files, stretch tables and display bitmaps,
 * for every camera model. Every routine takes its 16-bit arguments in 32-bit slots and uses
 * only their low 16 bits (unsigned unless said otherwise). None returns a status: the FITS
 * routines report nothing, the bitmap writer reports through the message-box hook below. */
#ifndef OMBREL_IMAGEFILE_H
#define OMBREL_IMAGEFILE_H

#include <stdint.h>

#include "ombrel/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes naxis2 rows of naxis1 pixels as a 16-bit FITS file (one header block, the extra
 * header cards copied from byte 720, END, then the data padded to a whole block). The file
 * appears under fileName only once it is complete; an existing file is replaced then, and kept
 * when the save fails; errno then says why (ENOSPC or EDQUOT: the disk is full) and no
 * temporary file is left. bitsPerPixel 16 (the only value the program uses) or 8 (the buffer's
 * first naxis1 x naxis2 bytes, unchanged); any other value writes nothing. */
OMBREL_API void SaveFits(const char* fileName, const uint16_t* pixels, int32_t naxis2,
                         int32_t naxis1, int32_t bitsPerPixel, const char* extraHeader,
                         int32_t extraLength);

/* Scans the header blocks of a FITS file. headerBytes is always written (0 when the file
 * cannot be opened or is empty); naxis1, naxis2, bitpix and bzero only when their keyword is
 * found. naxis1 is set to 0 when the file is not FITS, or when the image cannot be read
 * (a header longer than 22 blocks, an axis outside 0..65535). */
OMBREL_API void ReadFitsHeader(const char* fileName, int16_t* naxis1, int16_t* naxis2,
                               int16_t* headerBytes, int16_t* bitpix, int16_t* bzero);

/* Reads pixelCount pixels after headerBytes bytes of header into destination, big-endian to
 * native, adding bzero modulo 65536. bitsPerPixel 8 fills the first pixelCount bytes of
 * destination unchanged; any other value than 8 or 16 reads nothing. Never writes beyond
 * destination[pixelCount - 1]; what a short file does not hold is left 0. */
OMBREL_API void ReadFits(const char* fileName, uint16_t* destination, int32_t headerBytes,
                         int32_t pixelCount, int32_t bitsPerPixel, int32_t bzero);

/* Rewrites count pixels in place through a 65536-entry table. mode 1 (16-bit signed): linear
 * stretch, 0 below low, a ramp of step 65536 / (high - low) up to high, 65535 from high on;
 * mode 2: negative (65535 - v); any other mode leaves the pixels alone. */
OMBREL_API void Framestretch(int32_t mode, float reserved, int32_t low, int32_t high,
                             uint16_t* pixels, int32_t count);

/* The focus frame's stretch: as Framestretch, with a ramp of step 65535 / (high - low). */
OMBREL_API void focstretch(int32_t mode, float reserved, int32_t low, int32_t high,
                           uint16_t* pixels, int32_t count);

/* Writes an 8-bit grayscale bitmap of width x height pixels (the high byte of each), rows
 * bottom-up, each padded to a multiple of 4 with the level 48, behind a copy of the 1078-byte
 * header in headerTemplate[1..1078] with its size fields patched. Failures are shown through
 * the message-box hook. */
OMBREL_API void FullBmpGen(const char* fileName, const uint16_t* pixels, int32_t reserved,
                           int32_t width, int32_t height, const uint8_t* headerTemplate);

/* Shows a modal message box with a title, a body (often empty) and an OK button. */
typedef void (*OmbrelMessageBoxHook)(void* context, const char* title, const char* body);

/* Installs the routine through which FullBmpGen shows its messages, with a context pointer
 * handed back to it. A null hook restores the default, which writes one line to stderr. */
OMBREL_API void SetMessageBoxHook(OmbrelMessageBoxHook hook, void* context);

#ifdef __cplusplus
}
#endif

#endif
