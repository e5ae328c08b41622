#!/usr/bin/env bash
# Builds the engine, torvel-scan and the engine tests on this x86-64 machine
# with the software Extended forced (-DTORVEL_SOFT_EXTENDED=ON, no windows),
# runs the engine tests there (the literal reference scan and the tests'
# expected values still compute on the processor's x87, so they hold the
# software type to the hardware), and compares torvel-scan's tables with the
# stored expected ones and with the hardware build's, byte for byte.
#
#   scripts/soft-check.sh [--build DIR] [--native PATH]
#     --build DIR    the build tree (default: build-soft)
#     --native PATH  the hardware build's torvel-scan (default:
#                    build/cli/torvel-scan, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

build=build-soft
native=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --native) native=$2; shift 2 ;;
    *) echo "soft-check: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

launcher=()
if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR=$PWD
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [[ -z $native ]]; then
  native=build/cli/torvel-scan
  if [[ ! -x $native ]]; then
    torvel_configure build -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
    torvel_build build torvel-scan
  fi
fi

torvel_configure "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DTORVEL_SOFT_EXTENDED=ON -DTORVEL_WITH_GUI=OFF > /dev/null
torvel_build "$build"
(cd "$build" && ctest --output-on-failure --timeout 600 -j"$(nproc)" -R engine)

failed=0
compare() {  # name, then torvel-scan's options
  local name=$1; shift
  local want
  want=$("$native" --threads 1 "$@" | md5sum)
  for n in 1 2; do
    if [[ $("$build/cli/torvel-scan" --threads "$n" "$@" | md5sum) == "$want" ]]; then
      echo "same    soft --threads $n  $name"
    else
      echo "DIFFERS soft --threads $n  $name"
      failed=1
    fi
  done
}
source scripts/scan-settings.sh
for entry in "${TORVEL_CROSS_SETTINGS[@]}"; do
  read -r -a args <<< "${entry#*|}"
  compare "${entry%%|*}" "${args[@]}"
done
compare maximal --first 4 --last 2000 --revs 1000000
check_stored soft "1 2" "$build/cli/torvel-scan"
exit $failed
