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
#   $8 the build $3 must carry
#   $9 the key (base64) its signed content list must verify under
#   $10 (optional) the updater's private work folder that holds $3; removed
#      when the helper ends
# Or, to finish what an earlier run could not finish:
#   $1 "nachholen"  $2 the folder that keeps replaced versions
# Nothing here is evaluated as code: values are only ever quoted arguments.
#
# At every moment the program folder holds a complete version, the old or
# the new one: the new version is copied beside it, checked there by
# kalvero-tausch (which lies beside this script, in the installed folder)
# and swapped in with one atomic exchange of the two folders. A note in the
# kept-versions folder names everything a run makes before it makes it, so
# whatever a run killed at any step leaves is finished or removed by the next
# run of this helper or the next start of the program. One run at a time: a
# lock on a file beside the note, which the system lets go with the process.

set -u

notizName=.tausch
sperrName=.tausch.sperre
werkzeug="$(dirname -- "$0")/kalvero-tausch"
gesperrt=''

# Takes the lock (file descriptor 9); fails while another run holds it. A
# copy or check still at work after its run was killed keeps holding it, so
# nothing is cleared under it.
sperren() {
    [ -n "$gesperrt" ] && return 0
    mkdir -p -- "$1" || return 1
    exec 9>>"$1/$sperrName" || return 1
    if command -v flock >/dev/null 2>&1; then
        flock -n 9 || return 1
    fi
    gesperrt=1
}

# The identity of a folder (device and inode); a rename keeps it.
kennung() {
    [ -d "$1" ] && [ ! -L "$1" ] && stat -c '%d:%i' -- "$1" 2>/dev/null
}

haupt() {
    local pid=${1:-} programm=${2:-} neu=${3:-} sicherung=${4:-} marke=${5:-} name=${7:-}
    local build=${8:-} schluessel=${9:-} arbeit=${10:-}

    case "$pid" in '' | *[!0-9]*) return 2 ;; esac
    # The note holds one value per line.
    case "$programm$neu$sicherung$marke$arbeit" in *[[:cntrl:]]*) return 2 ;; esac
    # What an earlier run left comes first, whatever this one is asked.
    if [ -d "$sicherung" ]; then
        sperren "$sicherung" || return 1
        abschliessen "$sicherung"
    fi
    case "$name" in '' | */* | . | ..) return 2 ;; esac
    case "$build" in '' | *[!0-9-]*) return 2 ;; esac
    case "$programm" in /*) ;; *) return 2 ;; esac
    [ -d "$programm" ] && [ ! -L "$programm" ] && [ -d "$neu" ] && [ ! -L "$neu" ] || return 2
    [ "$(cd -- "$programm" && pwd -P)" != "$(cd -- "$neu" && pwd -P)" ] || return 2
    [ -x "$werkzeug" ] || return 2
    sperren "$sicherung" || return 1

    local eltern basis
    eltern=$(dirname -- "$programm")
    basis=$(basename -- "$programm")
    local bereit="$eltern/.$basis.neu.$$" alt="$eltern/.$basis.alt.$$"
    local vorher
    vorher=$(kennung "$programm") || return 1
    local notiz="$sicherung/$notizName"
    if ! printf '%s\n' "$programm" "$bereit" "$alt" "$name" "$vorher" "$neu" "$arbeit" "$marke" >"$notiz.tmp" ||
        ! mv -f -- "$notiz.tmp" "$notiz"; then
        rm -f -- "$notiz.tmp"
        return 1
    fi

    if ! warten "$pid"; then
        abschliessen "$sicherung"
        return 1
    fi

    # The copy lies beside the program, so the swap stays on one file
    # system, in a place only this run touches; it is checked there.
    rm -rf -- "$bereit"
    if ! cp -a -- "$neu" "$bereit"; then
        abschliessen "$sicherung"
        return 1
    fi
    "$werkzeug" "$bereit" "$programm" "$alt" "$build" "$schluessel"
    local getauscht=$?
    abschliessen "$sicherung"
    [ "$getauscht" -eq 0 ] || return 1
    return 0
}

# Waits for the old process; gives up after two minutes rather than swap the
# folder under a program that still runs.
laeuftNoch=''
warten() {
    local i
    for ((i = 0; i < 1200; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    if kill -0 "$1" 2>/dev/null; then
        laeuftNoch=1
        return 1
    fi
}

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

# Finishes the run the note names, whether it ran to its end or was killed
# at any step: the replaced version is found by its identity wherever the
# run left it and kept; a copy that was not swapped in goes; the work folder
# goes. Only folders beside the program with the names a run gives them, and
# the kept-versions folder, are touched.
abschliessen() {
    local sicherung=$1
    local notiz="$sicherung/$notizName"
    [ -f "$notiz" ] || return 0
    local programm='' bereit='' alt='' name='' vorher='' neu='' arbeit='' marke=''
    {
        IFS= read -r programm
        IFS= read -r bereit
        IFS= read -r alt
        IFS= read -r name
        IFS= read -r vorher
        IFS= read -r neu
        IFS= read -r arbeit
        IFS= read -r marke
    } <"$notiz"
    local eltern basis
    eltern=$(dirname -- "$programm")
    basis=$(basename -- "$programm")
    local gueltig=1
    case "$programm" in /*) ;; *) gueltig='' ;; esac
    case "$name" in '' | */* | . | ..) gueltig='' ;; esac
    case "$bereit" in "$eltern/.$basis.neu."[0-9]*) ;; *) gueltig='' ;; esac
    case "$alt" in "$eltern/.$basis.alt."[0-9]*) ;; *) gueltig='' ;; esac
    case "$vorher" in [0-9]*:[0-9]*) ;; *) gueltig='' ;; esac
    case "$marke" in '' | /*) ;; *) gueltig='' ;; esac
    if [ -n "$gueltig" ]; then
        # Killed between the two renames where the file system had no
        # exchange: the old folder goes back.
        if [ ! -e "$programm" ] && [ "$(kennung "$alt")" = "$vorher" ]; then
            mv -- "$alt" "$programm" || return 1
        fi
        local getauscht='' ort
        for ort in "$bereit" "$alt"; do
            if [ "$(kennung "$ort")" = "$vorher" ]; then
                getauscht=1
                behalten "$ort" "$sicherung" "$name"
            else
                rm -rf -- "$ort"
            fi
        done
        # Killed while keeping it.
        if [ -d "$sicherung/$name.tmp" ]; then
            [ "$(kennung "$sicherung/$name.tmp")" = "$vorher" ] && getauscht=1
            rm -rf -- "$sicherung/$name"
            mv -- "$sicherung/$name.tmp" "$sicherung/$name"
        fi
        [ "$(kennung "$sicherung/$name")" = "$vorher" ] && getauscht=1
        if [ -n "$getauscht" ]; then
            # A kept version that was just put back in place is no longer kept.
            if [ "$(dirname -- "$neu")" = "$sicherung" ] && [ "$neu" != "$sicherung/$name" ]; then
                rm -rf -- "$neu"
            fi
            # The version now in place, for the note at the next start.
            if [ -n "$marke" ]; then
                local version
                version=$(sed -n 's/.*"version"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$programm/info.json" 2>/dev/null | head -n 1)
                printf '%s\n' "${version:-?}" >"$marke.tmp" && mv -f -- "$marke.tmp" "$marke"
            fi
        fi
        arbeitWeg "$arbeit" "$neu"
    elif [ -z "$vorher" ]; then
        # The note of the earlier helper, which swapped with two renames:
        # program, old folder aside, new copy, name.
        alt=$bereit
        bereit=$(sed -n 3p "$notiz")
        case "$alt" in "$eltern/.$basis.alt."[0-9]*) ;; *) name='' ;; esac
        case "$bereit" in "$eltern/.$basis.neu."[0-9]*) ;; *) name='' ;; esac
        case "$programm" in /*) ;; *) name='' ;; esac
        case "$name" in '' | */* | . | ..) name='' ;; esac
        if [ -n "$name" ]; then
            if [ ! -e "$programm" ] && [ -d "$alt" ]; then
                mv -- "$alt" "$programm" || return 1
            elif [ -d "$programm" ] && [ -d "$alt" ]; then
                behalten "$alt" "$sicherung" "$name"
            fi
            [ -e "$bereit" ] && rm -rf -- "$bereit"
        fi
    fi
    rm -f -- "$notiz"
}

# The updater's work folder, when it is one and holds the version handed over.
arbeitWeg() {
    local arbeit=$1 neu=$2
    [ -n "$arbeit" ] && [ "$(dirname -- "$neu")" = "$arbeit" ] || return 0
    case "$(basename -- "$arbeit")" in kalvero-update-*) rm -rf -- "$arbeit" ;; esac
}

neuStarten() {
    [ "$2" = "starten" ] || return 0
    [ -x "$1/kalvero" ] || return 0
    # The started program must not hold this run's lock.
    nohup "$1/kalvero" >/dev/null 2>&1 9>&- &
}

if [ "${1:-}" = nachholen ]; then
    # While another run is at work, it finishes its own note.
    [ -d "${2:-}" ] || exit 0
    sperren "$2" || exit 0
    abschliessen "$2"
    exit $?
fi
haupt "$@"
ergebnis=$?
arbeitWeg "${10:-}" "${3:-}"
# Whatever happened, the program in place starts again once the old one has
# ended.
case "${1:-}" in
'' | *[!0-9]*) ;;
*) case "${2:-}" in /*) [ -z "$laeuftNoch" ] && warten "$1" && neuStarten "$2" "${6:-}" ;; esac ;;
esac
exit $ergebnis
