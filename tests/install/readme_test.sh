# Runs a bulk command of README.md, exactly as written there, on a small tree
# (nested folders, names with blanks): one JPEG per bitmap in the mirrored
# tree; then again with one damaged bitmap added: a non-zero status, the
# damaged file named on standard error, every good file still converted.
#   readme_test.sh bulk | update | xargs | parallel | several_machines | shards | job_array
source "$(dirname "$0")/common.sh"
command=${1:?which README command}
case $command in
  parallel|several_machines|shards) need parallel ;;
esac

block=$(readme_block "$command")
[[ -n $block ]] || fail "README.md has no block <!-- test: $command -->"

# tarvex on PATH as the README assumes; the GNU parallel citation notice off.
mkdir -p "$sandbox/bin" "$HOME/.parallel"
ln -s "$build/tarvex" "$sandbox/bin/tarvex"
export PATH=$sandbox/bin:$PATH
touch "$HOME/.parallel/will-cite"
# The several-machines command with this machine as its only host.
echo ":" > "$HOME/hosts.txt"

# Where each command leaves its output, and how it is started.
case $command in
  several_machines) output=$HOME/photos/converted ;;
  *) output=$HOME/converted ;;
esac
run() {
  if [[ $command == job_array ]]; then
    # Every task of a three-task array (counted from 1), one after the other, as Slurm would.
    local task status=0
    for task in 1 2 3; do
      SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 bash -c "$block" || status=$?
    done
    return $status
  fi
  (cd "$HOME" && bash -c "$block")
}

names=$(make_tree "$HOME/photos")
run > "$sandbox/out" 2> "$sandbox/err" || fail "status $? on a good tree: $(cat "$sandbox/err")"
expect_mirrored "$output" "$names"
[[ $(find "$output" -name '*.jpg' | wc -l) == $(wc -l <<< "$names") ]] || fail "extra files in $output"
[[ $(find "$HOME/photos" -name '*.bmp' | wc -l) == $(wc -l <<< "$names") ]] || fail "an input was removed"

rm -rf "$output"
make_damaged "$HOME/photos/a b/damaged one.bmp"
if run > "$sandbox/out" 2> "$sandbox/err"; then fail "status 0 with a damaged bitmap"; fi
grep -qF "damaged one.bmp" "$sandbox/err" || fail "the damaged file is not named: $(cat "$sandbox/err")"
expect_mirrored "$output" "$names"
echo "README command $command passed"
