#!/usr/bin/env bash
# Builds the Debian packages (ombrel-common, ombrel, indi-ombrel) from a Release build with
# prefix /usr and Debian's hardening flags, into packages/, and checks them with lintian.
#   scripts/package.sh          then: sudo apt install ./packages/*.deb
# The build goes to build-package/ (OMBREL_PACKAGE_BUILD_DIR selects another); extra arguments
# go to CMake.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OMBREL_PACKAGE_BUILD_DIR:-$top/build-package}
out=$top/packages
"$top/scripts/deps.sh"

# Debian's flags for packages: fortified functions, stack protector, read-only relocations
# bound at start (all of dpkg-buildflags' hardening), and -Werror as in every build of ours.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DOMBREL_TESTS=OFF -DOMBREL_BENCH=OFF -DOMBREL_WERROR=ON -DOMBREL_DEBIAN_DOCS=ON \
    -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
mkdir -p "$out"
rm -f "$out"/*.deb
mv "$build"/*.deb "$out"/
ls -l "$out"/*.deb

# lintian as Debian's archive would run it; any error or warning fails the script.
echo "lintian:"
lintian --fail-on error,warning "$out"/*.deb
echo "lintian: no error, no warning"
