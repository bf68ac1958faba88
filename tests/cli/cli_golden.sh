#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Norvane developers
# SPDX-License-Identifier: GPL-3.0-or-later
# norvane-cli's outputs on a fixed set of small generated inputs, with what
# changes from run to run (the temporary folder, the report's date) masked:
# text and JSON lines, HTML and CSV reports, --measure, --delivery, an album
# and a file that fails.
#
#   cli_golden.sh CLI OUT        writes every output into the folder OUT
#   cli_golden.sh CLI OUT EXPECT also compares OUT with the folder EXPECT
#                                byte for byte (exit status 1 on a difference)
set -euo pipefail
cli=$(realpath "$1")
out=$(realpath -m "$2")
expect=${3:-}
export LC_ALL=C LANG=C LANGUAGE=
unset QT_LOGGING_RULES

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*
in=$work/in
mkdir "$in"
gen() { ffmpeg -nostdin -v error -y "$@"; }
# A quiet mono tone, a louder stereo noise with a peak, a short FLAC and a
# file that is no audio at all.
gen -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=4" -af "volume=-30dB" -c:a pcm_s16le "$in/tone.wav"
gen -f lavfi -i "anoisesrc=color=pink:seed=7:sample_rate=44100:duration=5" -ac 2 -af "volume=-6dB" -c:a pcm_s24le "$in/noise.wav"
gen -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=3" -af "volume=-18dB" -c:a flac "$in/short.flac"
printf 'RIFF\0\0\0\0WAVEjunk' > "$in/broken.wav"

mask() {
    sed -e "s#$work#@DIR@#g" \
        -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}/@DATE@/g' \
        -e 's#/proc/self/fd/[0-9]+#/proc/self/fd/@FD@#g'
}

# run NAME ARGS...: norvane-cli in the input folder, standard output and
# error and the exit status kept; every report it wrote kept too.
run() {
    local name=$1
    shift
    local dir=$work/out-$name
    mkdir -p "$dir"
    local status=0
    (cd "$in" && "$cli" "$@" > "$work/stdout" 2> "$work/stderr") || status=$?
    mask < "$work/stdout" > "$out/$name.stdout"
    mask < "$work/stderr" > "$out/$name.stderr"
    echo "$status" > "$out/$name.status"
    ls "$dir" | mask > "$out/$name.files"
    for report in "$work"/report-"$name".*; do
        [ -e "$report" ] || continue
        mask < "$report" > "$out/$name.report.${report##*.}"
    done
}

files=(tone.wav noise.wav short.flac broken.wav)
run text --jobs 2 --out "$work/out-text" "${files[@]}"
run json --jobs 2 --json --out "$work/out-json" "${files[@]}"
run classical --jobs 2 --scene classical --room large --format wav24_48 --report "$work/report-classical.html" \
    --out "$work/out-classical" "${files[@]}"
run custom --jobs 2 --json --scene custom --target -16 --compress --format mp3_192 \
    --report "$work/report-custom.csv" --out "$work/out-custom" "${files[@]}"
run delivery --jobs 2 --json --delivery ebu-r128 --report "$work/report-delivery.csv" \
    --out "$work/out-delivery" "${files[@]}"
run deliveryhtml --jobs 2 --delivery atsc-a85 --report "$work/report-deliveryhtml.html" \
    --out "$work/out-deliveryhtml" tone.wav broken.wav
run measure --measure --jobs 2 "${files[@]}"
run measurejson --measure --json --jobs 2 "${files[@]}"
run check --measure --delivery spotify --jobs 2 --report "$work/report-check.csv" "${files[@]}"
run checkjson --measure --delivery ebu-r128-s1 --json --jobs 2 --report "$work/report-checkjson.html" "${files[@]}"
run album --jobs 2 --album --scene classical --no-reverb --out "$work/out-album" tone.wav noise.wav short.flac
run albumjson --jobs 2 --album --json --scene custom --target -23 --report "$work/report-albumjson.csv" \
    --out "$work/out-albumjson" tone.wav noise.wav short.flac broken.wav
run skip --jobs 1 --skip-existing --out "$work/out-text" tone.wav noise.wav
run skipjson --jobs 1 --skip-existing --json --report "$work/report-skipjson.csv" --out "$work/out-json" tone.wav
run refused --out "$work/out-refused" "$in" tone.wav
run usage --help

if [ -n "$expect" ]; then
    diff -r "$expect" "$out"
fi
