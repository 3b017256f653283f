# shellcheck shell=bash
# Sourced by the route benches.
# Processor time of the given processes' threads in nanoseconds, one
# "<teil> <thread> <ns>" line each, from the scheduler's own accounting
# (schedstat): clock ticks would charge a player that runs a tenth of a
# millisecond per cycle by chance, a third up or down over half a minute.
laufzeit() {
  local teil=$1 p f ns
  shift
  for p in "$@"; do
    for f in /proc/"$p"/task/*/schedstat; do
      [ -r "$f" ] || continue
      read -r ns _ < "$f" 2>/dev/null || continue
      f=${f%/schedstat}
      echo "$teil ${f##*/} $ns"
    done
  done
}

# anteile <dauer> <teile> <vorher> <nachher>: from two files of laufzeit's
# lines taken <dauer> seconds apart, each part's share of one core in %
# (parts 0 to <teile>-1), then their sum. A thread counts from its start or
# the first look, whichever is later; one that ended in between is left out.
anteile() {
  awk -v dauer="$1" -v teile="$2" '
    NR == FNR { a[$1 " " $2] = $3; next }
    { t[$1] += $3 - (($1 " " $2) in a ? a[$1 " " $2] : 0) }
    END { s = 0; for (i = 0; i < teile; ++i) { p = t[i] / 1e7 / dauer; s += p; printf "%.3f ", p }; printf "%.3f\n", s }
  ' "$3" "$4"
}

# Until the given processes' CPU stops falling after their start: 5 s
# windows, until one is within a tenth (and 0.01 % of a core) of the one
# before, at most <hoechstens> s. A program's start-up (settings, fonts, the
# first reconciliations) tails off over its first 5 to 15 s at a few tenths
# of a percent, more than a route costs: measured inside it, it would count
# as routing. Prints "<s waited> <first window> <last window>" in % of a core.
gleichmaessig() {
  local hoechstens=$1 beginn=$SECONDS a b vorher="" jetzt erstes=""
  shift
  while :; do
    a=$(laufzeit 0 "$@")
    sleep 5
    b=$(laufzeit 0 "$@")
    read -r jetzt _ <<< "$(anteile 5 1 <(echo "$a") <(echo "$b"))"
    erstes=${erstes:-$jetzt}
    if [ -n "$vorher" ] &&
      awk -v v="$vorher" -v j="$jetzt" 'BEGIN { d = j - v; if (d < 0) d = -d; exit !(d <= 0.1 * v + 0.01) }'; then
      break
    fi
    [ $((SECONDS - beginn)) -lt "$hoechstens" ] || break
    vorher=$jetzt
  done
  echo "$((SECONDS - beginn)) $erstes $jetzt"
}
