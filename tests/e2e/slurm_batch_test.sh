#!/usr/bin/env bash
# A batch spread over a throwaway one-node Slurm cluster: the shipped sbatch script as a
# 3-task job array over 9 frames must write exactly the files a single-machine batch writes;
# and without cgroups the sandbox skips (77) instead of failing.
# Skipped (exit 77, with the reason) where Slurm cannot start, for instance without root.
#
#   slurm_batch_test.sh PELLAX_CLI SOURCE_DIR
set -euo pipefail

cli=$1
source_dir=$2
work=$(mktemp -d /tmp/pellax-slurm-test-XXXXXX)
sandbox=$work/slurm
started=false
cleanup() {
  if $started; then
    "$source_dir/scripts/slurm-sandbox" stop "$sandbox" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Nine frames that differ from each other (the sample scene at nine sizes).
mkdir "$work/frames"
for i in 1 2 3 4 5 6 7 8 9; do
  "$cli" sample "$work/frames/shot_000$i.omi" --width $((40 + 2 * i)) --height $((24 + i)) --supersample 2
done
look=$work/look.json
cat >"$look" <<'LOOK'
{"format": "pellax-look", "version": 1, "parameters": {"glare": true, "tonemap": "linear", "linear-exposure": 0.5}}
LOOK

"$cli" batch "$work/frames" -o "$work/single/{stem}.png" --look "$look"

status=0
exports=$("$source_dir/scripts/slurm-sandbox" start "$sandbox" --owner $$) || status=$?
if [ "$status" -eq 77 ]; then
  echo "SKIPPED: Slurm cannot start on this machine (see the line above); the cluster batch was not tested"
  exit 77
fi
[ "$status" -eq 0 ] || exit "$status"
started=true
eval "$exports"

mkdir "$work/logs"
cd "$work"
PELLAX_CLI=$cli sbatch --wait --array=0-2 --output="$work/logs/%A_%a.log" \
  "$source_dir/scripts/pellax-batch.sbatch" "$work/frames" -o "$work/cluster/{stem}.png" --look "$look" || {
  cat "$work"/logs/*.log >&2 || true
  exit 1
}

single=$(cd "$work/single" && ls | sort)
cluster=$(cd "$work/cluster" && ls | sort)
if [ "$single" != "$cluster" ] || [ "$(echo "$single" | wc -l)" -ne 9 ]; then
  echo "the cluster wrote other files than the single machine:" >&2
  echo "single: $single" >&2
  echo "cluster: $cluster" >&2
  exit 1
fi
for name in $single; do
  cmp "$work/single/$name" "$work/cluster/$name"
done
# Each task rendered its own share: three logs, three files named in each.
for log in "$work"/logs/*.log; do
  written=$(grep -c -- '->' "$log" || true)
  if [ "$written" -ne 3 ]; then
    echo "$log: $written frames instead of 3" >&2
    cat "$log" >&2
    exit 1
  fi
done
echo "9 frames on a 3-task Slurm array equal the single-machine batch"

# Where slurmd finds no cgroups (a container), the sandbox says it cannot run (77), leaving
# nothing behind: hidden here by an empty file system over /sys/fs/cgroup, in a mount
# namespace of its own where one can be made.
if unshare -m true 2>/dev/null; then
  bare=$work/bare
  status=0
  unshare -m sh -c 'mount -t tmpfs tmpfs /sys/fs/cgroup && exec "$1" start "$2"' sandbox \
    "$source_dir/scripts/slurm-sandbox" "$bare" >/dev/null 2>"$work/bare.err" || status=$?
  if [ "$status" -ne 77 ] || ! grep -q "cannot run Slurm here: slurmd found no cgroup" "$work/bare.err"; then
    echo "without cgroups the sandbox ended with $status instead of 77:" >&2
    cat "$work/bare.err" >&2
    exit 1
  fi
  if [ -e "$bare" ]; then
    echo "without cgroups the sandbox left $bare behind" >&2
    exit 1
  fi
  echo "without cgroups the sandbox exits 77"
fi
