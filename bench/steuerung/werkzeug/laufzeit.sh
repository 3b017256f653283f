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
