#!/bin/bash
# Renders many .omi frames on a Slurm cluster: each task of a job array runs
# `pellax-cli batch` on its own share of the inputs (`--shard slurm` reads the task's place in
# the array from Slurm's environment), so the array as a whole renders every frame once.
#
# Submit it as an array with the arguments of `pellax-cli batch` after the script's name:
#
#   sbatch --array=0-3 pellax-batch.sbatch frames/*.omi -o 'out/{stem}.png' --look look.json
#
# makes 4 tasks. sbatch reads its own options only before the script's name: what follows
# reaches `pellax-cli batch` unchanged (so `-o` there is the output pattern, not sbatch's log;
# a leading `--` is dropped). Relative paths are resolved in the folder sbatch was called from.
# Options on sbatch's command line override the #SBATCH lines below, e.g.
# `--output=logs/%x-%A_%a.log`, `--cpus-per-task=4` (the pixel loops then use 4 threads),
# `--array=0-99%10` (100 shares, at most 10 running at once). The array's indices must be
# consecutive: a step (`--array=0-9:3`) or a list with gaps (`--array=0,2,5`) is refused.
#
# pellax-cli is taken from PATH unless PELLAX_CLI names it; sbatch hands the caller's
# environment on, so this works:
#
#   PELLAX_CLI=$HOME/pellax/build/release/src/cli/pellax-cli sbatch --array=0-3 ...
#
#SBATCH --job-name=pellax-batch
#SBATCH --output=pellax-batch-%A_%a.log
set -euo pipefail

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "pellax-batch.sbatch: not a task of a Slurm job array; submit it with sbatch --array=0-N" >&2
  exit 2
fi
# Shares are numbered by the place in the array, so a gap (a step, a list) would drop a share.
min=${SLURM_ARRAY_TASK_MIN:?} max=${SLURM_ARRAY_TASK_MAX:?} count=${SLURM_ARRAY_TASK_COUNT:?}
if ((max - min + 1 != count)); then
  echo "pellax-batch.sbatch: array indices $min..$max have gaps;" \
    "use consecutive ones (--array=0-N)" >&2
  exit 2
fi

# OpenMP would otherwise start a thread per core of the whole node, whatever the task was given.
if [ -z "${OMP_NUM_THREADS:-}" ] && [ -n "${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-}}" ]; then
  export OMP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-$SLURM_CPUS_ON_NODE}
fi

cli=${PELLAX_CLI:-pellax-cli}
if ! command -v "$cli" >/dev/null; then
  echo "pellax-batch.sbatch: $cli not found on ${HOSTNAME:-this node}; put pellax-cli on PATH or name it in PELLAX_CLI" >&2
  exit 127
fi

[ "${1:-}" != "--" ] || shift

exec "$cli" batch "$@" --shard slurm
