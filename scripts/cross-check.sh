#!/usr/bin/env bash
# Cross-builds the engine and torvel-scan for 32-bit x86 (Debian's i386) with
# Debian's cross compiler, runs torvel-scan under qemu-i386 on a fixed list of
# settings, and compares every table byte for byte with the expected one.
# Then configures an arm64 build and checks that it stops at once with the
# engine's message about the number format (no build there may print a table
# until the software Extended is chosen on it).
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
#     --no-arm64       skip the arm64 check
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
native_emulated=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --expected) expected=$2; shift 2 ;;
    --native) native=$2; shift 2 ;;
    --native-emulated) native_emulated=1; shift ;;
    --build) build=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --no-arm64) arm64=0; shift ;;
    *) echo "cross-check: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [[ -n $expected && -n $native ]]; then
  echo "cross-check: --expected and --native exclude each other" >&2
  exit 2
fi

# The fixed list: a name and torvel-scan's settings. Each runs with every
# thread count of --threads.
settings=(
  "defaults|"
  "short-range|--first 4 --last 40 --revs 2000"
  "weights-0000|--first 20 --last 120 --revs 20000 --angle-weight 0 --links-weight 0 --time-weight 0 --cycles-weight 0"
  "weights-4141|--first 10 --last 90 --revs 10000 --angle-weight 4 --links-weight 1 --time-weight 4 --cycles-weight 1"
  "angle-only|--first 30 --last 200 --revs 40000 --angle-weight 3 --links-weight 0 --time-weight 0 --cycles-weight 0"
  "wide-threshold|--first 50 --last 150 --revs 30000 --threshold 100000"
  "narrow-threshold|--first 4 --last 300 --revs 40000 --threshold 100"
  "long-list|--first 30 --last 180 --revs 40000 --best 500"
  "long-chains|--first 1100 --last 2000 --revs 400"
  "csv|--first 30 --last 60 --revs 10000 --format csv"
  "json|--first 30 --last 60 --revs 10000 --format json"
)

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

i386=$build/i686
cmake -S . -B "$i386" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-linux-gnu.cmake" "${launcher[@]}" \
  -DTORVEL_WITH_GUI=OFF -DBUILD_TESTING=OFF -DTORVEL_WITH_BENCHMARKS=OFF > /dev/null
cmake --build "$i386" --target torvel-scan -- -j"$(nproc)"
sysroot=/usr/i686-linux-gnu
i386_scan=(qemu-i386 -L "$sysroot" "$sysroot/lib/ld-linux.so.2" --library-path "$sysroot/lib"
           "$i386/cli/torvel-scan")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for entry in "${settings[@]}"; do
  name=${entry%%|*}
  read -r -a args <<< "${entry#*|}"
  if [[ -n $expected ]]; then
    want=$expected/$name.txt
  else
    want=$work/$name.native
    "${native_run[@]}" --threads 1 "${args[@]}" > "$want"
  fi
  for n in $threads; do
    got=$work/$name.i386.$n
    "${i386_scan[@]}" --threads "$n" "${args[@]}" > "$got"
    if cmp -s "$want" "$got"; then
      echo "same    i386 --threads $n  $name"
    else
      echo "DIFFERS i386 --threads $n  $name"
      diff "$want" "$got" | head -n 6 || true
      failed=1
    fi
  done
done

if [[ $arm64 == 1 ]]; then
  # Configuring must fail, and with the engine's own message.
  log=$work/arm64.log
  if cmake -S . -B "$build/aarch64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
       -DTORVEL_WITH_GUI=OFF -DBUILD_TESTING=OFF -DTORVEL_WITH_BENCHMARKS=OFF > "$log" 2>&1; then
    echo "arm64: configured, though the engine has no Extended there yet"
    failed=1
  elif tr -s ' \n' '  ' < "$log" | grep -q "needs the 80-bit x87 extended format"; then
    echo "arm64: stops at configure time with the number format's message"
  else
    echo "arm64: configuring failed for another reason:"
    tail -n 20 "$log"
    failed=1
  fi
fi
exit $failed
