#!/bin/bash
# The node check in HPC Pack's diagnostics as installed by the MSI, under Wine: its steps run as
# the diagnostic service runs them (DIAG_DATA, DIAG_NODELIST, DIAG_RUNSTEP_JOBID), HPC Pack's
# node and job commands and MS-MPI's mpiexec replaced by a double that records its calls
# (hpc_command_double.cpp). On a folder of collected runs with a node that passes, one broken,
# one failing and two not measured: the record of runs, the report, the result, the nodes taken
# offline and never past the limit; then the re-check bringing back only the node that passed
# its own runs and that the check had taken offline; the metrics for windows_exporter's textfile
# collector, all nodes' kept.
#   diagnostics_test.sh INSTALLED_FOLDER COMMAND_DOUBLE GOLDEN SCRATCH     (WINEPREFIX set)
set -uo pipefail
installed=$1 double=$2 golden=$3 scratch=$4
faults=0
fault() { echo "FAULT (diagnostics): $*"; faults=$((faults + 1)); }
wine=/usr/lib/wine/wine64
windowsPath() { echo "Z:${1//\//\\}"; }
calls() { tr -d '\r' <"$scratch/calls.txt" 2>/dev/null; }  # what the double recorded, as Linux text

rm -rf "$scratch"
mkdir -p "$scratch/bin"
for command in node job mpiexec; do cp "$double" "$scratch/bin/$command.exe"; done
steps="$installed/diagnostics"
for file in cluster-membench-diagnostics.xml membench-diag-settings.cmd membench-diag-prestep.cmd \
            membench-diag-run.cmd membench-diag-poststep.cmd; do
  [ -f "$steps/$file" ] || fault "not installed: diagnostics/$file"
done
# Every command of the installed definition names an installed step.
while read -r step; do
  [ -f "$steps/$step" ] || fault "the definition runs $step, which is not installed"
done < <(grep -o 'diagnostics\\[^&]*\.cmd' "$steps/cluster-membench-diagnostics.xml" | sed 's/.*\\//')

# A step of the test, run as its definition starts it (cmd.exe /c call "STEP" ARGUMENTS): its
# output and its status.
step() {  # step-file, arguments...
  local file=$1
  shift
  (cd "$scratch" && WINEPATH="$(windowsPath "$scratch/bin")" HPC_DOUBLE_RECORD="$(windowsPath "$scratch/calls.txt")" \
     timeout 120 "$wine" cmd /c call "C:\\Program Files\\cluster-membench\\diagnostics\\$file" "$@" </dev/null 2>&1 | tr -d '\r')
}

# The reference: n1's figures for n1 and n2, twice them for n3 (whose runs are n1's, named n3).
python3 - "$golden/health/ref.json" "$scratch/ref.json" <<'PY'
import json, sys
reference = json.load(open(sys.argv[1]))
rows = [row for row in reference["rows"] if row["processor"] == "n1"]
for host, factor in (("n2", 1), ("n3", 2)):
    for row in rows:
        reference["rows"].append(dict(row, processor=host, median_millions_per_second=row["median_millions_per_second"] * factor))
json.dump(reference, open(sys.argv[2], "w"), indent=2)
PY
n1File=$(ls "$golden"/health/n1/run-1/results_memory_windows_clusters*)
runAs() {  # data folder, node, host: a run that ended well, n1's figures under the host's name
  local folder="$1/runs/$2/1"
  mkdir -p "$folder"
  sed "s/@n1 /@$3 /g" "$n1File" >"$folder/results_memory_windows_clusters @ $3 @ local date 2026.12.04 time 03.00.01.txt"
  echo started >"$folder/started.txt"
  printf '0\r\n' >"$folder/status.txt"
}
data=$scratch/data
runAs "$data" N1 n1
runAs "$data" N3 n3
mkdir -p "$data/runs/N2/1" "$data/runs/N5/1"
cp "$golden"/health/n2/run-1/errors.txt "$data/runs/N2/1/"
echo started >"$data/runs/N2/1/started.txt"
printf -- '-1073741819\r\n' >"$data/runs/N2/1/status.txt"   # an access violation, as %ERRORLEVEL% gives it
echo started >"$data/runs/N5/1/started.txt"                # ended at its time limit; N4 never started
export DIAG_NODELIST=N1,N2,N3,N4,N5 MEMBENCH_REFERENCE MEMBENCH_RUNS=1 MEMBENCH_OFFLINE_RECORD DIAG_DATA
MEMBENCH_REFERENCE=$(windowsPath "$scratch/ref.json")
MEMBENCH_OFFLINE_RECORD=$(windowsPath "$scratch/record/offline-nodes.tsv")
DIAG_DATA=$(windowsPath "$data")

# The run of one node: the launcher's output kept, its status recorded.
mkdir -p "$scratch/one-run"
(cd "$scratch/one-run" && WINEPATH="$(windowsPath "$scratch/bin")" HPC_DOUBLE_STATUS=3 timeout 60 "$wine" cmd /c call \
   "C:\\Program Files\\cluster-membench\\diagnostics\\membench-diag-run.cmd" 'C:\Program Files\cluster-membench\cluster-membench.exe' 120 </dev/null >/dev/null 2>&1)
[ "$(tr -d '\r\n ' <"$scratch/one-run/status.txt" 2>/dev/null)" = 3 ] || fault "a run's status.txt holds: $(cat "$scratch/one-run/status.txt" 2>&1)"
grep -q 'cluster-membench.exe' "$scratch/one-run/console.txt" 2>/dev/null || fault "a run's console was not kept"
grep -q "the launcher's own line" "$scratch/one-run/errors.txt" 2>/dev/null || fault "a run's errors were not kept"

# PreStep: each node's runs added to the test's job, one after the other, in folders of their own.
rm -f "$scratch/calls.txt"
said=$(DIAG_RUNSTEP_JOBID=42 MEMBENCH_RUNS=2 DIAG_DATA="$(windowsPath "$scratch/pre")" step membench-diag-prestep.cmd)
[ "$said" = "membench-diagnostics: 10 runs added to job 42" ] || fault "the PreStep said: $said"
[ "$(calls | grep -c '^job add 42 ')" = 10 ] || fault "the PreStep's calls: $(calls)"
# (The double sees its arguments as the C runtime splits them, quotes taken off.)
calls | grep -q '^job add 42 /name:N3-2 /depend:N3-1 /requirednodes:N3 /numcores:2 /runtime:0:0:5 /workdir:Z:.*\\pre\\runs\\N3\\2 cmd.exe /c call C:\\Program Files\\cluster-membench\\diagnostics\\membench-diag-run.cmd C:\\Program Files\\cluster-membench\\cluster-membench.exe 120$' ||
  fault "no second run of N3 after its first: $(calls | grep N3)"
[ -d "$scratch/pre/runs/N5/2" ] || fault "the PreStep made no folder for N5's second run"
said=$(step membench-diag-prestep.cmd)
[[ "$said" == *"no DIAG_RUNSTEP_JOBID or DIAG_DATA"* ]] || fault "a PreStep outside the diagnostics said: $said"

# PostStep, check: N2 broken and N3 failing taken offline (the limit is 2), each with its reason
# in the record; N4 and N5 not measured, never offline for it.
rm -f "$scratch/calls.txt"
mkdir -p "$scratch/textfile_inputs"
said=$(MEMBENCH_OFFLINE=1 MEMBENCH_DRAIN_MAX=2 MEMBENCH_TEXTFILE_DIR="$(windowsPath "$scratch/textfile_inputs")" \
       step membench-diag-poststep.cmd check)
status=$?
metrics="$scratch/textfile_inputs/cluster_membench_check.prom"
grep -q '^cluster_membench_check_node_pass{node="N3",host="n3",outcome="fail",reason="cluster-membench: AllocateAndFree 0.50x reference"} 0$' "$metrics" ||
  fault "the metrics for windows_exporter: $(grep node_pass "$metrics" 2>&1)"
expectedNodes=$'N1\tpass\t\nN2\tbroken\tcluster-membench: crashed (signal 11)\nN3\tfail\tcluster-membench: AllocateAndFree 0.50x reference\nN4\tnot measured\tcluster-membench: not measured: no figures\nN5\tnot measured\tcluster-membench: not measured: time limit'
[ "$(tr -d '\r' <"$data/nodes.tsv")" = "$expectedNodes" ] || fault "the nodes' outcomes: $(cat -A "$data/nodes.tsv")"
[ "$(calls)" = $'node offline N2\nnode offline N3' ] || fault "the check's calls: $(calls)"
record="$scratch/record/offline-nodes.tsv"
[ "$(tr -d '\r' <"$record")" = $'N2\tcluster-membench: crashed (signal 11)\nN3\tcluster-membench: AllocateAndFree 0.50x reference' ] ||
  fault "the record of nodes taken offline: $(cat -A "$record")"
[[ "$said" == *"taken offline: N3: cluster-membench: AllocateAndFree 0.50x reference"* ]] || fault "the PostStep said: $said"
{ grep -q '<Result>Failure</Result>' "$data/PostStepResult.xml" && grep -q '<Node>N2</Node>' "$data/PostStepResult.xml" &&
  grep -q '<Node>N3</Node>' "$data/PostStepResult.xml" && ! grep -q '<Node>N4</Node>' "$data/PostStepResult.xml"; } ||
  fault "the result: $(cat "$data/PostStepResult.xml")"
grep -q '<td>N3</td><td>n3</td><td>fail</td><td>cluster-membench: AllocateAndFree 0.50x reference</td>' "$data/Report.html" ||
  fault "the report does not give N3's outcome"
[ "$status" -eq 0 ] || fault "the PostStep ended with status $status"

# Past the limit, none; asked to take none, none; a node offline already for another reason is
# left alone and out of the record; a check that cannot run takes none and fails the step.
for case in "limit 1" "report only" "offline already" "no reference"; do
  rm -f "$scratch/calls.txt" "$record"
  case $case in
    "limit 1") said=$(MEMBENCH_OFFLINE=1 MEMBENCH_DRAIN_MAX=1 step membench-diag-poststep.cmd check) ;;
    "report only") said=$(MEMBENCH_OFFLINE=0 MEMBENCH_DRAIN_MAX=2 step membench-diag-poststep.cmd check) ;;
    "offline already") said=$(MEMBENCH_OFFLINE=1 MEMBENCH_DRAIN_MAX=2 HPC_DOUBLE_OFFLINE_ALREADY=N3 step membench-diag-poststep.cmd check) ;;
    "no reference") said=$(MEMBENCH_OFFLINE=1 MEMBENCH_REFERENCE='Z:\nowhere\ref.json' step membench-diag-poststep.cmd check) ;;
  esac
  status=$?
  case $case in
    "limit 1" | "report only") { [ ! -s "$scratch/calls.txt" ] && [ ! -e "$record" ] && [ $status -eq 0 ]; } ||
                                 fault "$case: status $status, calls $(calls), said $said" ;;
    "offline already") { [ "$(tr -d '\r' <"$record" | cut -f1)" = N2 ] && [[ "$said" == *"left alone: N3 could not be taken offline"* ]]; } ||
                         fault "$case: record $(cat "$record" 2>&1), said $said" ;;
    "no reference") { [ $status -ne 0 ] && [ ! -s "$scratch/calls.txt" ] && [[ "$said" == *"MEMBENCH_REFERENCE"*"cannot be found"* ]]; } ||
                      fault "$case: status $status, said $said" ;;
  esac
done

# The re-check, after N2 was repaired: its own runs pass now, so it comes back online and leaves
# the record; N3 fails again and stays offline (no second call); N1 passes but was not taken
# offline by the check, so it is left as it is.
rm -f "$scratch/calls.txt"
printf 'N2\tcluster-membench: crashed (signal 11)\r\nN3\tcluster-membench: AllocateAndFree 0.50x reference\r\n' >"$record"
rm -rf "$data/runs/N2"
runAs "$data" N2 n2
said=$(DIAG_NODELIST=N1,N2,N3 MEMBENCH_DRAIN_MAX=2 MEMBENCH_TEXTFILE_DIR="$(windowsPath "$scratch/textfile_inputs")" \
       step membench-diag-poststep.cmd recheck)
status=$?
# The re-checked nodes' series updated, the others' (N4, N5) kept.
grep -q '^cluster_membench_check_node_pass{node="N2",host="n2",outcome="pass",reason=""} 1$' "$metrics" &&
  grep -q '^cluster_membench_check_node_pass{node="N5",' "$metrics" || fault "the metrics after the re-check: $(grep node_pass "$metrics" 2>&1)"
[ "$(calls)" = "node online N2" ] || fault "the re-check's calls: $(calls)"
[ "$(tr -d '\r' <"$record")" = $'N3\tcluster-membench: AllocateAndFree 0.50x reference' ] || fault "the record after the re-check: $(cat -A "$record")"
[[ "$said" == *"left alone: N1 passed, but this check did not take it offline"* ]] || fault "the re-check said: $said"
[ "$status" -eq 0 ] || fault "the re-check ended with status $status"

echo "diagnostics: $faults faults"
[ "$faults" -eq 0 ]
