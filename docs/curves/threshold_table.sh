#!/usr/bin/env bash
# Writes the tables of thresholds (the SNR at which each stored decoded curve
# falls through 1e-5) into README.md (the headline rows) and docs/curves.md
# (every row), between their "threshold table" markers, by hfwsim's
# threshold reader on the files of docs/curves.
# Usage (from anywhere): docs/curves/threshold_table.sh [--check] [hfwsim]
#   --check: write nothing; fail, showing the difference, when a table in the
#   pages is not what the files give (the test suite runs this).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
hfwsim="${1:-$repo/build/cli/hfwsim}"

# condition | K | receiver | requirement (dB, or -) | headline (1: also in the README) | files
rows() {
  cat <<'EOF'
white noise|7|estimating|9|1|decoded_awgn_coherent_K7.csv
white noise|7|genie|9|0|decoded_awgn_genie_K7.csv
white noise|9|estimating|9|1|decoded_awgn_coherent_K9.csv
white noise|9|genie|9|0|decoded_awgn_genie_K9.csv
'poor'|7|estimating + feedback|14|1|decoded_poor_turbo_K7_campaign.csv
'poor'|9|estimating + feedback|14|1|decoded_poor_turbo_K9_campaign.csv
'poor'|7|genie + feedback|14|0|decoded_poor_genie_turbo_K7.csv
'poor'|9|genie + feedback|14|0|decoded_poor_genie_turbo_K9.csv
'poor'|7|estimating|14|1|decoded_poor_coherent_K7.csv
'poor'|9|estimating|14|1|decoded_poor_coherent_K9.csv
'poor'|7|genie|14|0|decoded_poor_genie_K7.csv decoded_poor_genie_K7_12dB.csv
'poor'|9|genie|14|0|decoded_poor_genie_K9.csv decoded_poor_genie_K9_11dB.csv
'moderate'|7|estimating|-|0|decoded_good_moderate_coherent_K7.csv
'moderate'|9|estimating|-|0|decoded_good_moderate_coherent_K9.csv
'moderate'|7|estimating + feedback|-|0|decoded_good_moderate_turbo_K7.csv
'moderate'|9|estimating + feedback|-|0|decoded_good_moderate_turbo_K9.csv
'good'|7|estimating|-|0|decoded_good_moderate_coherent_K7.csv
'good'|9|estimating|-|0|decoded_good_moderate_coherent_K9.csv
'good'|7|estimating + feedback|-|0|decoded_good_moderate_turbo_K7.csv
'good'|9|estimating + feedback|-|0|decoded_good_moderate_turbo_K9.csv
EOF
}

# The table; $1 = 1 for the headline rows only.
table() {
  echo "| condition | K | receiver | SNR for 1e-5 (range) | the points around it: decoded BER [95%], errors / events, links | requirement |"
  echo "|---|---|---|---|---|---|"
  rows | while IFS='|' read -r cond K rx req head files; do
    [ "$1" = 1 ] && [ "$head" != 1 ] && continue
    channel="${cond//\'/}"
    [ "$channel" = "white noise" ] && channel=awgn
    args=()
    for f in $files; do args+=("$here/$f"); done
    line="$("$hfwsim" threshold --brief "${args[@]}" | awk -F '\t' -v ch="$channel" '$1 == ch')"
    [ -n "$line" ] || { echo "threshold_table: no curve '$channel' in $files" >&2; exit 1; }
    echo "$line" | awk -F '\t' -v cond="$cond" -v K="$K" -v rx="$rx" -v req="$req" '{
      where = $5; at = $6 + 0
      if (req == "-") verdict = "—"
      else if (where == "between") verdict = (at <= req ? sprintf("%s dB: met by %.1f dB", req, req - at) : sprintf("%s dB: missed by %.1f dB", req, at - req))
      else if (where == "atMost" || where == "belowFirst") verdict = (at <= req ? sprintf("%s dB: met by at least %.1f dB", req, req - at) : sprintf("%s dB: not measured there", req))
      else if (where == "notReached") verdict = (at >= req ? sprintf("%s dB: missed", req) : sprintf("%s dB: not measured there", req))
      else verdict = "—"
      printf "| %s | %s | %s | **%s** | %s | %s |\n", cond, K, rx, $2, $3, verdict
    }'
  done
}

# Replaces the lines between the markers of $1 with $2's lines.
splice() {
  awk -v tablefile="$2" '
    /^<!-- threshold table/ { print; while ((getline line < tablefile) > 0) print line; skip = 1; next }
    /^<!-- end of threshold table -->/ { skip = 0 }
    !skip { print }' "$1"
}

status=0
for page in README.md docs/curves.md; do
  tmp="$(mktemp)"
  out="$(mktemp)"
  if [ "$page" = README.md ]; then table 1 > "$tmp"; else table 0 > "$tmp"; fi
  splice "$repo/$page" "$tmp" > "$out"
  if [ "$check" = 1 ]; then
    if ! diff -u "$repo/$page" "$out"; then
      echo "threshold_table: the table in $page is not what docs/curves gives; run docs/curves/threshold_table.sh" >&2
      status=1
    fi
  else
    cat "$out" > "$repo/$page"
  fi
  rm -f "$tmp" "$out"
done
exit $status
