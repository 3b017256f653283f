#!/bin/bash
# Replaces Kalvero's program folder once the running program has ended.
# Started by the program itself, detached, with every value as an argument:
#   $1 process id of the program that is about to quit
#   $2 the program folder it ran from
#   $3 the folder to put in its place (the checked new version, or the kept one)
#   $4 the folder that keeps replaced versions
#   $5 the marker file that tells the next start which version is in place
#   $6 "starten" to start the program again afterwards
#   $7 the name the replaced folder is kept under in $4
#   $8 (optional) the updater's private work folder that holds $3; removed
#      when the helper ends
# Or, to finish a swap that an earlier run could not finish:
#   $1 "nachholen"  $2 the folder that keeps replaced versions
# Nothing here is evaluated as code: values are only ever quoted arguments.
# On any failure the old folder stays (or is put back) and is started again.
# The swap is two renames; a note in the kept-versions folder names both
# folders while it runs, so a run that died between them is completed or
# reverted by the next run of this helper or the next start of the program.

set -u

haupt() {
    local pid=$1 programm=$2 neu=$3 sicherung=$4 marke=$5 starten=$6 name=$7 arbeit=${8:-}

    case "$pid" in '' | *[!0-9]*) return 2 ;; esac
    case "$name" in '' | */* | . | ..) return 2 ;; esac
    # The note holds one folder per line.
    case "$programm$sicherung" in *$'\n'*) return 2 ;; esac
    nachholen "$sicherung"
    [ -d "$programm" ] && [ -d "$neu" ] || return 2
    [ "$(cd -- "$programm" && pwd -P)" != "$(cd -- "$neu" && pwd -P)" ] || return 2

    # Wait for the old process; give up after two minutes rather than swap
    # the folder under a program that still runs.
    local i
    for ((i = 0; i < 1200; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then return 1; fi

    local eltern basis
    eltern=$(dirname -- "$programm")
    basis=$(basename -- "$programm")
    local bereit="$eltern/.$basis.neu.$$" alt="$eltern/.$basis.alt.$$"

    # Copy the new version next to the old one first, so the swap itself is
    # two renames on one file system.
    rm -rf -- "$bereit"
    if ! cp -a -- "$neu" "$bereit"; then
        rm -rf -- "$bereit"
        neuStarten "$programm" "$starten"
        return 1
    fi
    local notiz="$sicherung/$notizName"
    if ! mkdir -p -- "$sicherung" ||
        ! printf '%s\n' "$programm" "$alt" "$bereit" "$name" >"$notiz.tmp" ||
        ! mv -f -- "$notiz.tmp" "$notiz"; then
        rm -f -- "$notiz.tmp"
        rm -rf -- "$bereit"
        neuStarten "$programm" "$starten"
        return 1
    fi
    if ! mv -- "$programm" "$alt"; then
        rm -rf -- "$bereit"
        rm -f -- "$notiz"
        neuStarten "$programm" "$starten"
        return 1
    fi
    if ! mv -- "$bereit" "$programm"; then
        # Roll back: the old folder goes back where it was.
        mv -- "$alt" "$programm"
        rm -rf -- "$bereit"
        rm -f -- "$notiz"
        neuStarten "$programm" "$starten"
        return 1
    fi

    behalten "$alt" "$sicherung" "$name"
    rm -f -- "$notiz"
    # A kept version that was just put back in place is no longer kept.
    if [ "$(dirname -- "$neu")" = "$sicherung" ] && [ -d "$neu" ]; then
        rm -rf -- "$neu"
    fi

    # The version now in place, for the note at the next start.
    local version
    version=$(sed -n 's/.*"version"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$programm/info.json" 2>/dev/null | head -n 1)
    printf '%s\n' "${version:-?}" >"$marke.tmp" && mv -f -- "$marke.tmp" "$marke"

    neuStarten "$programm" "$starten"
    return 0
}

notizName=.tausch

# Keeps a replaced version; a kept copy of the same name gives way.
behalten() {
    local alt=$1 sicherung=$2 name=$3
    mkdir -p -- "$sicherung"
    rm -rf -- "$sicherung/$name.tmp"
    if mv -- "$alt" "$sicherung/$name.tmp"; then
        rm -rf -- "$sicherung/$name"
        mv -- "$sicherung/$name.tmp" "$sicherung/$name"
    else
        rm -rf -- "$alt"
    fi
}

# Finishes a swap whose run died: with the program folder gone the old one
# goes back; with the new one in place the old one is kept as it would have
# been. Only folders beside the program with the names a run gives them are
# touched.
nachholen() {
    local sicherung=$1
    local notiz="$sicherung/$notizName"
    [ -f "$notiz" ] || return 0
    local programm='' alt='' bereit='' name=''
    { IFS= read -r programm && IFS= read -r alt && IFS= read -r bereit && IFS= read -r name; } <"$notiz"
    local eltern basis
    eltern=$(dirname -- "$programm")
    basis=$(basename -- "$programm")
    case "$name" in '' | */* | . | ..) name='' ;; esac
    case "$alt" in "$eltern/.$basis.alt."[0-9]*) ;; *) name='' ;; esac
    case "$bereit" in "$eltern/.$basis.neu."[0-9]*) ;; *) name='' ;; esac
    case "$programm" in /*) ;; *) name='' ;; esac
    if [ -n "$name" ]; then
        if [ ! -e "$programm" ] && [ -d "$alt" ]; then
            mv -- "$alt" "$programm" || return 1
        elif [ -d "$programm" ] && [ -d "$alt" ]; then
            behalten "$alt" "$sicherung" "$name"
        fi
        [ -e "$bereit" ] && rm -rf -- "$bereit"
    fi
    rm -f -- "$notiz"
}

# The updater's work folder goes once the new version has been copied.
aufraeumen() {
    local arbeit=$1 neu=$2
    [ -n "$arbeit" ] || return 0
    case "$(basename -- "$arbeit")" in kalvero-update-*) ;; *) return 0 ;; esac
    [ "$(dirname -- "$neu")" = "$arbeit" ] || return 0
    rm -rf -- "$arbeit"
}

neuStarten() {
    [ "$2" = "starten" ] || return 0
    [ -x "$1/kalvero" ] || return 0
    nohup "$1/kalvero" >/dev/null 2>&1 &
}

# The whole script is read before anything runs, so replacing the folder it
# lives in cannot change what runs.
if [ "${1:-}" = nachholen ]; then
    nachholen "${2:-}"
    exit $?
fi
haupt "$@"
ergebnis=$?
aufraeumen "${8:-}" "${3:-}"
exit $ergebnis
