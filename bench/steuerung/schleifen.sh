# shellcheck shell=bash
# Shared by the route benches: PipeWire's own loopbacks in the shape of a
# route, as the floor any route through the session manager has here, and
# the players linked past the routes.

# starteSchleifen <anzahl> <senke> [<andere>]: a loopback per player on the
# player's own sink (the first half on <senke>, the rest on <andere>, or all
# on <senke>), then the players sent over. Uses $ordner; sets $kalvero (the
# loading client: the loopbacks go with it when its input, descriptor 9, is
# closed) and $schleifeAb.
starteSchleifen() {
  local i n ziel
  rm -f "$ordner/schleifen"
  mkfifo "$ordner/schleifen"
  pw-cli < "$ordner/schleifen" >/dev/null 2>&1 &
  kalvero=$!
  exec 9> "$ordner/schleifen"
  for i in $(seq 1 "$1"); do
    n=$(printf %03d "$i")
    ziel=$2
    [ -n "${3:-}" ] && [ "$i" -gt $(($1 / 2)) ] && ziel=$3
    echo "load-module libpipewire-module-loopback { node.name = schleife-$n" \
      "capture.props = { media.class = Audio/Sink node.name = \"Pelinklang schleife-$n\" node.virtual = true" \
      "priority.session = 0 audio.position = [ FL FR ] }" \
      "playback.props = { node.name = \"schleife-$n aus\" target.object = $ziel node.dont-reconnect = true" \
      "audio.position = [ FL FR ] } }" >&9
  done
  local knoten
  for _ in $(seq 300); do
    knoten=$(pw-dump 2>/dev/null | jq -r '.[] | select(.type == "PipeWire:Interface:Node") | .info.props
      | select((.["node.name"] // "") | startswith("Pelinklang schleife-")) | "\(.["object.id"]) \(.["node.name"])"')
    [ "$(printf '%s\n' "$knoten" | grep -c schleife)" -ge "$1" ] && break
    sleep 0.05
  done
  printf '%s\n' "$knoten" | awk '{ print $1 }' |
    xargs -P 8 -I{} pw-cli set-param {} Props '{ "channelVolumes": [ 0.25, 0.25 ] }' >/dev/null 2>&1
  pw-dump 2>/dev/null | jq -r '.[] | select(.type == "PipeWire:Interface:Node") | .info.props
    | select((.["application.name"] // "") | startswith("spieler-"))
    | "\(.["object.id"]) Pelinklang schleife-\(.["application.name"] | ltrimstr("spieler-"))"' |
    xargs -P 16 -L 1 sh -c 'pw-metadata "$0" target.object "$1 $2" >/dev/null'
  schleifeAb=$(date +%s.%N)
}

# A player's stream (its node id) for each link from it to anything but a
# sink of the program or a loopback's.
vorbeiVerbunden() {
  # The first array is the graph as it stood; what follows are changes meanwhile.
  pw-dump 2>/dev/null | jq -s -r '.[0]
    | (map(select(.type == "PipeWire:Interface:Node")) | map({key: (.id | tostring), value: .info.props}) | from_entries) as $k
    | .[] | select(.type == "PipeWire:Interface:Link") | .info
    | select(($k[.["output-node-id"] | tostring]["application.name"] // "") | startswith("spieler-"))
    | select(($k[.["input-node-id"] | tostring]["node.name"] // "") | startswith("Pelinklang ") | not)
    | .["output-node-id"]'
}
