# shellcheck shell=bash
# Sourced by the route benches.
# Processor time of the given processes' threads in nanoseconds and how
# often each was put on a core (its wake-ups), one "<teil> <thread> <ns>
# <mal>" line each, from the scheduler's own accounting (schedstat): clock
# ticks would charge a player that runs a tenth of a millisecond per cycle by
# chance, a third up or down over half a minute.
laufzeit() {
  local teil=$1 p f ns mal
  shift
  for p in "$@"; do
    for f in /proc/"$p"/task/*/schedstat; do
      [ -r "$f" ] || continue
      read -r ns _ mal < "$f" 2>/dev/null || continue
      f=${f%/schedstat}
      echo "$teil ${f##*/} $ns $mal"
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

# Seconds from one `date +%s.%N` to another.
sekundenZwischen() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# fensterweise <dauer> <fenster> <teile> <ordner> <befehl> [arg...]: takes
# <befehl>'s laufzeit lines every <fenster> seconds for <dauer> seconds and
# prints what anteile prints over the whole time, then the median of the
# windows' sums and the wake-ups per second of all threads together.
# On a virtual machine a core is now and then ten times as dear for a few
# seconds (seen here: the same direct play at 0.8 % of a core in most 10 s
# windows and at 8 to 14 % in one of five, with no process of ours running);
# one such window decides a sum, while the median window is what play costs
# whenever the host leaves the machine alone. The wake-ups are what a route
# adds, counted without the host's price.
fensterweise() {
  local dauer=$1 fenster=$2 teile=$3 ordner=$4 k i
  shift 4
  k=$((dauer / fenster))
  [ "$k" -ge 1 ] || k=1
  # Each look's time: with many threads a look takes a while, and the windows
  # are as long as the looks are apart, not as the sleeps.
  local -a um
  um[0]=$(date +%s.%N)
  "$@" > "$ordner/fenster.0"
  for i in $(seq "$k"); do
    sleep "$fenster"
    um[i]=$(date +%s.%N)
    "$@" > "$ordner/fenster.$i"
  done
  local ganzDauer ganz mitte wach
  ganzDauer=$(sekundenZwischen "${um[0]}" "${um[k]}")
  ganz=$(anteile "$ganzDauer" "$teile" "$ordner/fenster.0" "$ordner/fenster.$k")
  mitte=$(for i in $(seq "$k"); do
    anteile "$(sekundenZwischen "${um[i - 1]}" "${um[i]}")" "$teile" "$ordner/fenster.$((i - 1))" "$ordner/fenster.$i" |
      awk '{ print $NF }'
  done | sort -g | awk '{ w[NR] = $1 } END { printf "%.3f", NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2 }')
  wach=$(awk -v dauer="$ganzDauer" '
    NR == FNR { a[$1 " " $2] = $4; next }
    { n += $4 - (($1 " " $2) in a ? a[$1 " " $2] : 0) }
    END { printf "%.1f", n / dauer }' "$ordner/fenster.0" "$ordner/fenster.$k")
  rm -f "$ordner"/fenster.*
  echo "$ganz $mitte $wach"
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

# a / b with the given number of decimals (3 unless told), 0 when b is not
# above 0: a phase that measured nothing must not end the bench.
verhaeltnis() {
  awk -v a="$1" -v b="$2" -v stellen="${3:-3}" 'BEGIN { printf "%." stellen "f", (b > 0 ? a / b : 0) }'
}
