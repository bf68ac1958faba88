#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Norvane developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A real Slurm on this machine runs the Slurm recipes of docs/scale-out.md
# as they are written there (only /srv/share becomes a temporary folder):
# the array over four tasks, then the album (a job that measures, then the
# array it submits). Checks that every input is written once, that the
# album's outputs are byte for byte those of one --album call and that the
# results files tell of every input once. Prints files per hour per core.
#
# munged, slurmctld and slurmd are started for the run with a configuration
# made for it (one node, this host, every file under one temporary folder,
# ports of their own), and stopped at the end, whatever happens; nothing is
# left behind. Needs root (slurmd runs jobs as their user) and Debian's
# slurmctld, slurmd and munge, which it installs when missing.
#
#   tests/cluster/slurm.sh NORVANE-CLI [RECORDINGS PIECES SECONDS]
# RECORDINGS files for the array (12), PIECES for the album (8), each about
# SECONDS long (5); larger figures make the files per hour a fairer figure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cli=$(realpath "${1:?usage: slurm.sh NORVANE-CLI [RECORDINGS PIECES SECONDS]}")
recordings=${2:-12}
pieces_wanted=${3:-8}
seconds=${4:-5}
recipes=$repo/docs/scale-out.md

say() { echo "slurm.sh: $*" >&2; }
fail() { say "FAIL: $*"; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    say "needs root: slurmd starts the jobs as their user"
    exit 77
fi
missing=()
for program in slurmctld:slurmctld slurmd:slurmd sbatch:slurm-client munged:munge; do
    command -v "${program%%:*}" > /dev/null || missing+=("${program#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" > /dev/null
fi

work=$(mktemp -d /tmp/norvane-slurm.XXXXXX)
chmod 0755 "$work"
share=$work/share
started=()
stop_all() {
    local status=$?
    if [ -n "${SLURM_CONF:-}" ] && [ -f "$work/slurmctld.pid" ]; then
        scancel --quiet --full "--user=$(id -un)" 2> /dev/null || true
    fi
    for pidfile in "$work/slurmd.pid" "$work/slurmctld.pid" "$work/munged.pid"; do
        [ -f "$pidfile" ] || continue
        local pid
        pid=$(cat "$pidfile")
        kill "$pid" 2> /dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.2; done
        kill -9 "$pid" 2> /dev/null || true
    done
    # A job step that outlived slurmd: only processes whose command line
    # names this run's own temporary folder, each by its id.
    local stray
    for stray in $(pgrep -f -- "$work/" || true); do
        [ "$stray" != "$$" ] && kill -9 "$stray" 2> /dev/null || true
    done
    if [ $status -ne 0 ]; then
        for log in "$work"/*.log; do
            [ -f "$log" ] && { say "--- $log"; tail -n 20 "$log" >&2; }
        done
    fi
    rm -rf "$work"
    exit $status
}
trap stop_all EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# --- munge, with a key and socket of its own
mungekey --create --keyfile="$work/munge.key" 2> /dev/null ||
    dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 0400 "$work/munge.key"
munged --force --key-file="$work/munge.key" --socket="$work/munge.sock" \
    --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed"
for _ in $(seq 50); do [ -S "$work/munge.sock" ] && break; sleep 0.1; done
[ -S "$work/munge.sock" ] || fail "munged did not start"

# --- Slurm: one node, this host. The recipes ask for 8 CPUs a task; the
# node says it has 32 (config_overrides) so that they run as written on a
# smaller machine; norvane-cli itself uses the cores there are.
node=$(hostname -s)
mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" <<CONF
ClusterName=norvanetest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.sock
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MaxArraySize=1001
NodeName=$node NodeAddr=127.0.0.1 CPUs=32 RealMemory=1024 State=UNKNOWN
PartitionName=norvane Nodes=$node Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -i
slurmd -N "$node"
for _ in $(seq 100); do
    sinfo -h -o %T 2> /dev/null | grep -qx idle && break
    sleep 0.2
done
sinfo -h -o %T | grep -qx idle || fail "the node did not come up: $(sinfo -h -o '%T %E' 2>&1)"
say "Slurm up: node $node, $(nproc) cores"

# --- material: recordings (several formats of sound, all WAV) and an album
mkdir -p "$share/recordings" "$share/album" "$share/exports" "$work/submit"
gen() { ffmpeg -nostdin -v error -y "$@"; }
for i in $(seq 1 "$recordings"); do
    gen -f lavfi -i "anoisesrc=color=pink:seed=$i:sample_rate=44100:duration=$((seconds - 2 + i % 4))" \
        -af "volume=-$((10 + i % 20))dB" -ac $((1 + i % 2)) -c:a pcm_s16le "$share/recordings/take $i.wav"
done
for i in $(seq 1 "$pieces_wanted"); do
    gen -f lavfi -i "sine=frequency=$((180 + 40 * i)):sample_rate=48000:duration=$((seconds - 1 + i % 3))" \
        -af "volume=-$((8 + i % 24))dB" -c:a flac "$share/album/movement $i.flac"
done

# The block after a recipe's marker in docs/scale-out.md, with /srv/share
# as this run's folder.
recipe() {
    awk -v marker="<!-- recipe: $1 " '
        index($0, marker) == 1 { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$recipes" | sed "s#/srv/share#$share#g"
}

# Waits until the queue is empty (and was not empty at first).
wait_queue() {
    for _ in $(seq 1800); do
        [ -z "$(squeue -h -o %i)" ] && return 0
        sleep 0.5
    done
    fail "jobs still queued after 15 minutes: $(squeue)"
}

export PATH="$(dirname "$cli"):$PATH"
cores=$(nproc)

# --- the array over four tasks
array=$(recipe slurm-array)
[ -n "$array" ] || fail "no slurm-array recipe in $recipes"
cd "$work/submit"
begin=$(date +%s.%N)
bash -c "$array" > /dev/null
wait_queue
end=$(date +%s.%N)
inputs=$(find "$share/recordings" -name '*.wav' | wc -l)
outputs=$(find "$share/exports" -type f -name '*.wav' | wc -l)
[ "$outputs" -eq "$inputs" ] || fail "array: $outputs outputs for $inputs inputs: $(ls "$share/exports")"
if find "$share/exports" -name '*_[1-9]*.wav' | grep -q .; then
    fail "array: a file was written twice: $(ls "$share/exports")"
fi
for input in "$share"/recordings/*.wav; do
    name=$(basename "$input" .wav)
    [ -f "$share/exports/${name}_[Speech].wav" ] || fail "array: no output for $input"
done
grep -l "shard" "$work"/submit/slurm-*.out > /dev/null || fail "array: no task named its slice: $(ls "$work/submit"; head -n 3 "$work"/submit/slurm-*.out)"
tasks=$(ls "$work"/submit/slurm-*.out | wc -l)
[ "$tasks" -eq 4 ] || fail "array: $tasks tasks ran, 4 asked for"
awk -v n="$inputs" -v b="$begin" -v e="$end" -v c="$cores" 'BEGIN {
    printf "slurm.sh: array recipe: %d files in %.1f s on %d cores: %.0f files per hour per core\n",
        n, e - b, c, n * 3600 / (e - b) / c }'
# The same files through one call, without Slurm, for comparison.
mkdir "$work/direct"
begin=$(date +%s.%N)
"$cli" --out "$work/direct" "$share"/recordings/*.wav > /dev/null
end=$(date +%s.%N)
awk -v n="$inputs" -v b="$begin" -v e="$end" -v c="$cores" 'BEGIN {
    printf "slurm.sh: the same files in one norvane-cli call: %.1f s: %.0f files per hour per core\n",
        e - b, n * 3600 / (e - b) / c }'

# --- the album: one measuring job, then the array it submits
album=$(recipe slurm-album)
[ -n "$album" ] || fail "no slurm-album recipe in $recipes"
printf '%s\n' "$album" > "$work/submit/album.sh"
rm -rf "$share/exports" && mkdir "$share/exports"
begin=$(date +%s.%N)
sbatch "$work/submit/album.sh" > /dev/null
# The measuring job submits the array before it ends: the queue empties
# only when both are done.
wait_queue
end=$(date +%s.%N)
mkdir "$work/reference"
"$cli" --album --scene classical --out "$work/reference" "$share"/album/*.flac > /dev/null
pieces=$(find "$share/album" -name '*.flac' | wc -l)
for reference in "$work"/reference/*; do
    written=$share/exports/$(basename "$reference")
    [ -f "$written" ] || fail "album: $(basename "$reference") was not written"
    cmp -s "$reference" "$written" || fail "album: $(basename "$reference") differs from one --album call"
done
outputs=$(find "$share/exports" -type f -name '*.flac' | wc -l)
[ "$outputs" -eq "$pieces" ] || fail "album: $outputs outputs for $pieces pieces"
lines=$(cat "$share"/results-*.jsonl | wc -l)
[ "$(ls "$share"/results-*.jsonl | wc -l)" -eq 4 ] || fail "album: $(ls "$share"/results-*.jsonl | wc -l) results files, 4 expected"
[ "$lines" -eq "$pieces" ] || fail "album: the results files hold $lines lines for $pieces pieces"
done_inputs=$(cat "$share"/results-*.jsonl | python3 -c '
import json, sys
rows = [json.loads(line) for line in sys.stdin]
assert all(row["status"] == "done" for row in rows), rows
print(len({row["input"] for row in rows}))')
[ "$done_inputs" -eq "$pieces" ] || fail "album: $done_inputs distinct inputs done, $pieces expected"
norvane-cli --status "$share/exports" --scene classical "$share"/album/*.flac > "$work/status.txt" ||
    fail "album: --status does not count every piece done: $(cat "$work/status.txt")"
awk -v n="$pieces" -v b="$begin" -v e="$end" -v c="$cores" 'BEGIN {
    printf "slurm.sh: album recipe: %d files in %.1f s on %d cores: %.0f files per hour per core\n",
        n, e - b, c, n * 3600 / (e - b) / c }'
say "PASS: both recipes ran as written; every file written once, the album byte-identical to one call"
