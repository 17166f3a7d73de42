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
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DVORNADELI_WERROR=ON \
      -DVORNADELI_TESTS=OFF >/dev/null
cmake --build build-package --parallel "$(nproc)"
(cd build-package && cpack)
deb=$(ls build-package/vornadeli_*.deb)
if command -v lintian >/dev/null; then lintian --allow-root --info "$deb"; fi
echo "$deb"
