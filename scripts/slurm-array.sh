#!/bin/sh
# One batch as a Slurm array, each task one part, all into one folder:
#   sbatch slurm-array.sh PRESENTATIONS MOVIES
#SBATCH --array=1-8 --cpus-per-task=1
exec orvellis-convert --update --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" -d 5 -e '*' \
    -o "$2" "$1"
