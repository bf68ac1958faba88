#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Norvane developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Kubernetes Indexed Job of docs/scale-out.md, checked without a
# cluster: docs/album-job.yaml must be valid YAML, an Indexed Job whose
# completions equal every container's NORVANE_SHARDS, and the manifest the
# document shows. Then each container's command line runs here as a pod
# would run it (sh -c with its args, JOB_COMPLETION_INDEX and the env of the
# manifest, /share a temporary folder): the init container for every index,
# then the writing container for every index. Together they must write
# every file exactly once, with the bytes of one --album call.
#
#   tests/cluster/kubernetes.sh NORVANE-CLI
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cli=$(realpath "${1:?usage: kubernetes.sh NORVANE-CLI}")
manifest=$repo/docs/album-job.yaml
document=$repo/docs/scale-out.md
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
share=$work/share
mkdir -p "$share/album" "$share/exports"

# The manifest: checked, and each container's command line written out as
# a script with its environment, one per container in the order they run.
"$python" - "$manifest" "$document" "$work" <<'PY'
import json, re, shlex, sys
import yaml

manifest_path, document_path, work = sys.argv[1:4]
text = open(manifest_path).read()
job = yaml.safe_load(text)

def need(condition, message):
    if not condition:
        sys.exit("kubernetes.sh: " + message)

need(job.get("kind") == "Job" and job.get("apiVersion") == "batch/v1", "not a batch/v1 Job")
job_body = job["spec"]
need(job_body.get("completionMode") == "Indexed", "not an Indexed Job")
completions = job_body.get("completions")
need(isinstance(completions, int) and completions > 0, "completions is not a positive number")
pod = job_body["template"]["spec"]
containers = pod.get("initContainers", []) + pod["containers"]
for container in containers:
    env = {e["name"]: e["value"] for e in container.get("env", [])}
    need(env.get("NORVANE_SHARDS") == str(completions),
         "%s: NORVANE_SHARDS %r, completions %d" % (container["name"], env.get("NORVANE_SHARDS"), completions))

# The document shows this manifest (the file adds only its header comments).
document = open(document_path).read()
shown = re.search(r"<!-- recipe: kubernetes-album[^\n]*\n```yaml\n(.*?)```", document, re.S)
need(shown, "docs/scale-out.md shows no kubernetes-album manifest")
body = "\n".join(line for line in text.splitlines() if not line.startswith("#")) + "\n"
need(shown.group(1) == body, "docs/scale-out.md and docs/album-job.yaml differ")

with open(work + "/plan.json", "w") as plan:
    json.dump({"completions": completions,
               "containers": [{"name": c["name"],
                               "init": c in pod.get("initContainers", []),
                               "argv": c["command"] + c.get("args", []),
                               "env": {e["name"]: e["value"] for e in c.get("env", [])}}
                              for c in containers]}, plan)
PY

gen() { ffmpeg -nostdin -v error -y "$@"; }
for i in $(seq 1 9); do
    gen -f lavfi -i "sine=frequency=$((200 + 50 * i)):sample_rate=48000:duration=$((3 + i % 3))" \
        -af "volume=-$((6 + 3 * i))dB" -c:a flac "$share/album/piece $i.flac"
done

# Runs one container of the plan for one index, as the pod would, with
# /share as this run's folder; its standard output into OUT.
run_container() {
    local number=$1 index=$2 out=$3
    "$python" - "$work/plan.json" "$number" "$index" "$share" "$out" "$(dirname "$cli")" <<'PY'
import json, os, subprocess, sys
plan_path, number, index, share, out, bindir = sys.argv[1:7]
container = json.load(open(plan_path))["containers"][int(number)]
argv = [a.replace("/share", share) for a in container["argv"]]
env = dict(os.environ, **container["env"], JOB_COMPLETION_INDEX=index)
env["PATH"] = bindir + ":" + env["PATH"]
for name in ("SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_MIN"):
    env.pop(name, None)
with open(out, "wb") as stdout:
    sys.exit(subprocess.run(argv, env=env, stdout=stdout, timeout=600).returncode)
PY
}

completions=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["completions"])' "$work/plan.json")
count=$("$python" -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["containers"]))' "$work/plan.json")
for number in $(seq 0 $((count - 1))); do
    for index in $(seq 0 $((completions - 1))); do
        run_container "$number" "$index" "$work/out-$number-$index" ||
            { echo "kubernetes.sh: container $number, index $index failed" >&2; exit 1; }
    done
done

# Every piece written once, by one index, with the bytes of one call.
last=$((count - 1))
cat "$work"/out-$last-* | "$python" -c '
import json, sys
rows = [json.loads(line) for line in sys.stdin if line.strip()]
inputs = [row["input"] for row in rows]
wanted = int(sys.argv[1])
if len(inputs) != wanted or len(set(inputs)) != wanted or any(row["status"] != "done" for row in rows):
    sys.exit("kubernetes.sh: the indexes wrote %d lines for %d distinct inputs, %d pieces: %r"
             % (len(inputs), len(set(inputs)), wanted, rows))
' 9
mkdir "$work/reference"
"$cli" --album --scene classical --out "$work/reference" "$share"/album/*.flac > /dev/null
[ "$(ls "$share/exports" | wc -l)" -eq 9 ] || { echo "kubernetes.sh: $(ls "$share/exports" | wc -l) outputs for 9 pieces" >&2; exit 1; }
for reference in "$work"/reference/*; do
    cmp "$reference" "$share/exports/$(basename "$reference")" ||
        { echo "kubernetes.sh: $(basename "$reference") differs from one --album call" >&2; exit 1; }
done
echo "kubernetes.sh: $completions indexes wrote the 9 pieces once each, as one --album call does"
