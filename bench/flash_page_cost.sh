#!/bin/bash
# What the Flash movie loader costs a page without a movie: the page-to-page navigation figure
# (bench/program_figures.py nav: click to the next page's onload, against the floor program in
# alternating runs) of two builds of lumo, one without the loader and one with it, taken in
# turns so that the machine's drift falls on both.
#   bench/flash_page_cost.sh BEFORE_LUMO AFTER_LUMO [ROUNDS] [RUNS]
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
before=${1:?usage: $0 BEFORE_LUMO AFTER_LUMO [ROUNDS] [RUNS]}
after=${2:?usage: $0 BEFORE_LUMO AFTER_LUMO [ROUNDS] [RUNS]}
rounds=${3:-2}
runs=${4:-15}
for ((i = 1; i <= rounds; i++)); do
  for which in after before; do
    bin=$after
    [[ $which == before ]] && bin=$before
    python3 "$HERE/program_figures.py" --only nav --runs "$runs" --lumo "$bin" |
      awk -F'\t' -v w="$which" '$1 == "navigation_lumo_median" {l = $2} $1 == "navigation_floor_median" {f = $2}
        END {printf "%s\tlumo %s ms\tfloor %s ms\tratio %.2f\n", w, l, f, l / f}'
  done
done
