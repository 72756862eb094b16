"""Reads and writes FITS files with astropy for the image file tests.

check WIDTH HEIGHT FITS RAW [...]   FITS must hold exactly the little-endian 16-bit pixels of
                                    RAW, verify without a warning and save again without error.
write WIDTH HEIGHT RAW FITS COMMENTS [...]   writes RAW as an unsigned 16-bit image with that
                                    many COMMENT cards.
Exit status 0 when all is well; every problem is printed.
"""
import io
import sys
import warnings

import numpy as np
from astropy.io import fits


def check(width, height, fits_path, raw_path):
    expected = np.fromfile(raw_path, dtype="<u2").reshape(height, width)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a truncation or verification warning is a failure
        with fits.open(fits_path, memmap=False) as hdul:
            hdul.verify("exception")
            header = hdul[0].header
            data = hdul[0].data
            if data is None or data.shape != (height, width):
                return f"{fits_path}: shape {None if data is None else data.shape}"
            if data.dtype != np.uint16:
                return f"{fits_path}: dtype {data.dtype}"
            if not np.array_equal(data, expected):
                bad = np.argwhere(data != expected)[0]
                return f"{fits_path}: pixel {tuple(bad)} is {data[tuple(bad)]}"
            if not isinstance(header.get("FITSPLUG"), str):
                return f"{fits_path}: FITSPLUG is not a string value"
            hdul.writeto(io.BytesIO(), output_verify="exception")
    return None


def write(width, height, raw_path, fits_path, comments):
    data = np.fromfile(raw_path, dtype="<u2").reshape(height, width)
    hdu = fits.PrimaryHDU(data)
    for i in range(comments):
        hdu.header.add_comment(f"comment card {i}")
    hdu.writeto(fits_path, overwrite=True)


def main(argv):
    command, args = argv[1], argv[2:]
    problems = []
    if command == "check":
        for i in range(0, len(args), 4):
            w, h, f, r = int(args[i]), int(args[i + 1]), args[i + 2], args[i + 3]
            try:
                problem = check(w, h, f, r)
            except Exception as error:  # any refusal is a finding
                problem = f"{f}: {type(error).__name__}: {error}"
            if problem:
                problems.append(problem)
    elif command == "write":
        for i in range(0, len(args), 5):
            write(int(args[i]), int(args[i + 1]), args[i + 2], args[i + 3], int(args[i + 4]))
    else:
        problems.append(f"unknown command {command}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
