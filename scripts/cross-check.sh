#!/usr/bin/env bash
# Cross-builds the engine and torvel-scan for 32-bit x86 (Debian's i386) and
# for 64-bit ARM (Debian's arm64, where the engine computes with its software
# Extended) with Debian's cross compilers, runs torvel-scan under qemu-i386 and
# qemu-aarch64 on a fixed list of settings (scripts/scan-settings.sh), and
# compares every table byte for byte with the expected one. On both it also
# holds the tables to the stored expected ones (tests/engine/expected), and on
# arm64 it runs the software type's table of x87 outcomes (soft_extended_cases).
#
#   scripts/cross-check.sh [options]
#     --expected DIR   compare with the files DIR/<name>.txt (one per setting below)
#     --native PATH    compare with the tables this torvel-scan prints here
#                      (default: build/cli/torvel-scan, built if missing)
#     --native-emulated  run that torvel-scan under qemu-x86_64: both programs
#                      then compute on qemu's software x87, whose arctangent
#                      rounds differently from a processor's fpatan, so only
#                      what the 32-bit build itself changes can differ
#     --build DIR      the cross build trees go under DIR (default: build-cross)
#     --threads LIST   thread counts to run each setting with (default: "1 2")
#     --no-arm64       skip the arm64 build
#     --no-i386        skip the i386 build
#
# Needs g++-i686-linux-gnu, g++-aarch64-linux-gnu and qemu-user (scripts/deps.sh).
#
# qemu-i386 7.2 hangs a dynamically linked 32-bit program in its first
# pthread_create when it loads the program's interpreter itself (-L alone):
# no system call follows, every thread waits forever. Started through the
# interpreter (ld-linux.so.2 --library-path ...) the same program runs threads
# and condition-variable waits normally, so that is how it is run here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

expected=""
native=""
build=build-cross
threads="1 2"
arm64=1
i386_check=1
native_emulated=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --expected) expected=$2; shift 2 ;;
    --native) native=$2; shift 2 ;;
    --native-emulated) native_emulated=1; shift ;;
    --build) build=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --no-arm64) arm64=0; shift ;;
    --no-i386) i386_check=0; shift ;;
    *) echo "cross-check: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [[ -n $expected && -n $native ]]; then
  echo "cross-check: --expected and --native exclude each other" >&2
  exit 2
fi

source scripts/scan-settings.sh
settings=("${TORVEL_CROSS_SETTINGS[@]}")

export CCACHE_BASEDIR=$root
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The comparison target: stored files, or the native program's tables.
if [[ -z $expected ]]; then
  if [[ -z $native ]]; then
    native=build/cli/torvel-scan
    if [[ ! -x $native ]]; then
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
      cmake --build build --target torvel-scan
    fi
  fi
  [[ -x $native ]] || { echo "cross-check: no native torvel-scan at $native" >&2; exit 2; }
  native_run=("$native")
  [[ $native_emulated == 1 ]] && native_run=(qemu-x86_64 "$native")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs every setting with every thread count through the program given after
# the architecture's name, and compares with the expected tables.
check_tables() {
  local arch=$1; shift
  local entry name args want got n
  for entry in "${settings[@]}"; do
    name=${entry%%|*}
    read -r -a args <<< "${entry#*|}"
    if [[ -n $expected ]]; then
      want=$expected/$name.txt
    else
      want=$work/$name.native
      [[ -f $want ]] || "${native_run[@]}" --threads 1 "${args[@]}" > "$want"
    fi
    for n in $threads; do
      got=$work/$name.$arch.$n
      "$@" --threads "$n" "${args[@]}" > "$got"
      if cmp -s "$want" "$got"; then
        echo "same    $arch --threads $n  $name"
      else
        echo "DIFFERS $arch --threads $n  $name"
        diff "$want" "$got" | head -n 6 || true
        failed=1
      fi
    done
  done
}

if [[ $i386_check == 1 ]]; then
  i386=$build/i686
  cmake -S . -B "$i386" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-linux-gnu.cmake" "${launcher[@]}" \
    -DTORVEL_WITH_GUI=OFF -DBUILD_TESTING=OFF -DTORVEL_WITH_BENCHMARKS=OFF > /dev/null
  cmake --build "$i386" --target torvel-scan -- -j"$(nproc)"
  sysroot=/usr/i686-linux-gnu
  i386_scan=(qemu-i386 -L "$sysroot" "$sysroot/lib/ld-linux.so.2" --library-path "$sysroot/lib"
    "$i386/cli/torvel-scan")
  check_tables i386 "${i386_scan[@]}"
  check_stored i386 "$threads" "${i386_scan[@]}"
fi

if [[ $arm64 == 1 ]]; then
  arm64_dir=$build/aarch64
  sysroot=/usr/aarch64-linux-gnu
  cmake -S . -B "$arm64_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" "${launcher[@]}" \
    -DTORVEL_WITH_GUI=OFF -DBUILD_TESTING=OFF -DTORVEL_WITH_BENCHMARKS=OFF > /dev/null
  grep -q '^TORVEL_SOFT_EXTENDED:BOOL=ON' "$arm64_dir/CMakeCache.txt" ||
    { echo "arm64: the software Extended is not chosen"; failed=1; }
  cmake --build "$arm64_dir" --target torvel-scan -- -j"$(nproc)"
  arm64_scan=(qemu-aarch64 -L "$sysroot" "$arm64_dir/cli/torvel-scan")
  check_tables arm64 "${arm64_scan[@]}"
  check_stored arm64 "$threads" "${arm64_scan[@]}"
  # The software type against the x87's outcomes (a plain program: no Qt).
  cases=$arm64_dir/soft_extended_cases
  aarch64-linux-gnu-g++ -std=c++20 -O2 -Wall -Wextra -Werror -Iengine/soft -Itests/engine \
    tests/engine/soft_extended_cases.cpp tests/engine/SoftOutcome.cpp engine/soft/SoftExtended.cpp -o "$cases"
  if qemu-aarch64 -L "$sysroot" "$cases" > "$work/cases.log" 2>&1; then
    echo "same    arm64 soft_extended_cases"
  else
    echo "DIFFERS arm64 soft_extended_cases"
    tail -n 20 "$work/cases.log"
    failed=1
  fi
fi
exit $failed
