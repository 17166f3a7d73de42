#!/usr/bin/env bash
# Builds the Debian package build-package/vornadeli_VERSION_ARCH.deb: a build
# of its own for /usr with Debian's compiler and linker flags (hardening
# included), packed by CPack, then checked by lintian when it is installed.
# Install it with: sudo apt install ./build-package/vornadeli_*.deb
# (in a root shell: apt install ./build-package/vornadeli_*.deb)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# The flags go on the command line of every run: CMake takes CXXFLAGS and
# LDFLAGS from the environment only when it first configures a folder, so a
# build-package/ left by an earlier run would keep that run's flags.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DVORNADELI_WERROR=ON \
      -DVORNADELI_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
# What the package holds: the game and what is installed beside it.
cmake --build build-package --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vornadeli install-files
rm -f build-package/vornadeli_*.deb
(cd build-package && cpack)
deb=$(ls build-package/vornadeli_*.deb)
if command -v lintian >/dev/null; then lintian --allow-root --info "$deb"; fi
echo "$deb"
