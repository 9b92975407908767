#!/usr/bin/env bash
# Prints, one a line, the CMake arguments that build as a Debian package is
# built: the compiler and linker flags of dpkg-buildflags with every
# hardening feature (stack protector, fortify, format, relro, bind-now,
# PIE). The package check builds with them, and CI configures its tested
# build with them so that the package check reuses that build as it is.
#   mapfile -t flags < <(tools/build-flags.sh); cmake -S . -B build "${flags[@]}"
set -euo pipefail
cd "$(dirname "$0")/.."
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
echo "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS"
for kind in EXE SHARED MODULE; do
    echo "-DCMAKE_${kind}_LINKER_FLAGS=$LDFLAGS"
done
