#!/usr/bin/env bash
# The Debian packages the project needs, in two lists, and the functions that
# install the missing ones, configure and build. Sourced by the other scripts.
#
# scripts/run.sh installs the first list only: what building the window
# program and running it takes. scripts/test.sh and scripts/sanitize.sh add
# the second: what the tests, benchmarks, fuzzing, man pages, icons and the
# Debian package take.

TORVEL_RUN_PACKAGES=(
  # compiler, build system
  g++ cmake ninja-build pkg-config
  # Qt 6 Widgets (uic, moc and rcc come with the dev tools; the X11 platform
  # plugin with qt6-base-dev)
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # help file reader, and the system-call filter it confines itself with
  libchm-dev libseccomp-dev
  # help pictures' pixel data checked before decoding
  zlib1g-dev
  # window font (metric-compatible Tahoma)
  fonts-wine
)

TORVEL_TEST_PACKAGES=(
  # benchmarks
  libbenchmark-dev
  # correctly rounded sine, cosine and arctangent to check the engine's
  # against and to make the stored expected tables (tests only)
  libmpfr-dev
  # fuzzing and the sanitizer build (clang with its runtimes)
  clang libclang-rt-14-dev
  # another reader of the help file for its test (chmlib's example tools)
  libchm-bin
  # end-to-end tests: a real X server, real keystrokes, a real clipboard, and
  # strace to see which files the program opens
  xvfb xauth xdotool xclip x11-utils strace
  # accessibility end-to-end test: a D-Bus session, the accessibility bus and
  # registry, a reader through AT-SPI
  dbus-daemon at-spi2-core python3-pyatspi
  # torvel-scan's CSV and JSON read back by other readers (Python's csv and
  # json modules, jq)
  python3 jq
  # the cross builds of the engine and torvel-scan, run under emulation
  # (scripts/cross-check.sh)
  g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user
  # man pages, icons, the Debian package (with Debian's build flags) and the
  # checks of the installed tree
  help2man librsvg2-bin dpkg-dev file man-db desktop-file-utils appstream
)

# What scripts/run.sh builds: the window program and what it needs at run
# time, its help file and the reader process that opens it.
TORVEL_RUN_TARGETS=(TorvelAngle help_file TorvelHelpReader)

TORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs whichever of the given packages are missing, through sudo unless
# run as root.
torvel_install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}

# Configures a build tree. $1: build directory (relative to the project, or
# absolute), rest: extra cmake arguments. It runs every time: a package
# installed since the last run (a test tool, Google Benchmark) is found then.
torvel_configure() {
  local dir="$1"; shift
  cmake -S "$TORVEL_ROOT" -B "$(cd "$TORVEL_ROOT" && realpath -m "$dir")" -G Ninja "$@"
}

# Builds a configured tree: $1 the build directory, then the targets (none:
# everything). Options for the build tool follow "--" (e.g. "-- -n").
torvel_build() {
  local dir="$1"; shift
  local targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=(--target "$1"); shift; done
  cmake --build "$(cd "$TORVEL_ROOT" && realpath -m "$dir")" "${targets[@]}" "$@"
}

# scripts/run.sh's build: a Release tree with only the window program and
# what it needs at run time. The rest of the arguments go to the build tool.
torvel_run_build() {
  local dir="$1"; shift
  torvel_configure "$dir" -DCMAKE_BUILD_TYPE=Release
  torvel_build "$dir" "${TORVEL_RUN_TARGETS[@]}" "$@"
}
