# The fixed list of torvel-scan settings the cross and software-type checks
# compare (sourced by scripts/cross-check.sh and scripts/soft-check.sh): a
# name and the options, separated by "|"; and the check of a program against
# the stored expected tables, which both run.
TORVEL_CROSS_SETTINGS=(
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
  # Thresholds on and next to a halfway point between two extended numbers
  # (1000 + 2^-55, 1000 + 3 x 2^-55), read back exactly in the JSON settings:
  # ties go to even, and a decimal just above or below a halfway point rounds
  # as it lies even where long double is wider and lands on that point.
  "threshold-tie-even|--first 30 --last 40 --revs 1000 --format json --threshold 1000.0000000000000000277555756156289135105907917022705078125"
  "threshold-tie-odd|--first 30 --last 40 --revs 1000 --format json --threshold 1000.0000000000000000832667268468867405317723751068115234375"
  "threshold-above-tie|--first 30 --last 40 --revs 1000 --format json --threshold 1000.00000000000000002775557561562891351059079170227050781250000000001"
  "threshold-below-tie|--first 30 --last 40 --revs 1000 --format json --threshold 1000.00000000000000002775557561562891351059079170227050781249999999999"
)

# Holds the program given after a label and the thread counts to the stored
# expected tables (tests/engine/expected), which the literal scan made with
# MPFR's functions: an independent route, the same on every machine. Run from
# the project's root; sets failed=1 on a difference.
check_stored() {
  local label=$1 threads=$2; shift 2
  local name options args n
  while IFS=$'\t' read -r name options; do
    read -r -a args <<< "$options"
    for n in $threads; do
      if "$@" --threads "$n" "${args[@]}" | cmp -s - "tests/engine/expected/$name.table"; then
        echo "same    $label --threads $n  expected/$name"
      else
        echo "DIFFERS $label --threads $n  expected/$name"
        failed=1
      fi
    done
  done < tests/engine/expected/settings.txt
}
