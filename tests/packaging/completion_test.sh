#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of retrace: each case is a command line as bash splits it (':' breaks
# words, as by default), and the completions _retrace must offer for its last word.
# With the retrace binary as well, its key names must be those that capture --help lists.
#   completion_test.sh packaging/retrace.bash-completion [RETRACE]
set -u
source "$1"
retrace=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir shows && touch intro.img clip.mp4 notes.txt

failures=0
# expect "WORDS (last one being completed)" "COMPREPLY, sorted"; COMP_WORDBREAKS as given.
expect() {
    local line=$1 want=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _retrace
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line': got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

expect "retrace "                         "build capture check export new play studio web"
expect "retrace c"                        "capture check"
expect "retrace --v"                      "--version"
expect "retrace capture --v"              "--video --video-size"
expect "retrace capture "                 "intro roster"
expect "retrace capture --frames 5 r"     "roster"
expect "retrace capture intro --l"        "--lossless"
expect "retrace capture --frames "        ""
# --key F:NAME[:down|:up]: the key names after the first ':', down/up after the second.
expect "retrace capture --key 5 : kp-"    "kp-0 kp-1 kp-2 kp-3 kp-4 kp-5 kp-6 kp-7 kp-8 kp-9 kp-dot kp-enter kp-minus kp-plus kp-slash kp-star"
expect "retrace capture --key 5 : esc : d" "down"
expect "retrace capture --key 12 : f1"    "f1 f10 f11 f12"
expect "retrace capture --key 5 : esc "   "intro roster"
expect "retrace capture --key 5 : esc intro --video " "clip.mp4 shows"
expect "retrace export "                  "intro roster"
expect "retrace export intro i"           "intro.img"
expect "retrace build --o"                "--output"
expect "retrace web --"                   "--force --help --output --pages"
expect "retrace web intro.img -o "        "shows"
expect "retrace new "                     "shows"
expect "retrace check in"                 "intro.img"
expect "retrace play --w"                 "--watch"
# Without ':' in COMP_WORDBREAKS the whole F:NAME is one word, and each completion keeps it.
expect "retrace capture --key 5:spa"      "5:space"
expect "retrace capture --key 5:esc:u"    "5:esc:up"

if [[ -n $retrace ]]; then
    listed=$(ASAN_OPTIONS=detect_leaks=0 "$retrace" capture --help | sed -n 's/^Key names[^:]*: //p' | tr ' ' '\n' | sort | paste -sd ' ')
    completed=$(printf '%s\n' $_retrace_key_names | sort | paste -sd ' ')
    if [[ -z $listed || $listed != "$completed" ]]; then
        echo "FAIL: the key names differ from retrace capture --help's: '$listed'"
        failures=$((failures + 1))
    fi
fi

((failures == 0)) && echo "bash completion: every case as expected"
exit $((failures > 0))
