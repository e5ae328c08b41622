# The fixed list of torvel-scan settings the cross and software-type checks
# compare (sourced by scripts/cross-check.sh and scripts/soft-check.sh): a
# name and the options, separated by "|".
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
