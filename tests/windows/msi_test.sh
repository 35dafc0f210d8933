#!/bin/bash
# The Windows installer under Wine, in a Wine prefix of its own, as a Windows administrator uses
# it: installed silently (msiexec /i ... /qn), the programs and files where the guide says, the
# installed reader's outputs on the golden runs those of the Linux reader (every case of
# tests/golden/cases.tsv, line ends aside; the chart byte for byte), folders named with a drive
# letter and with backslashes read as folders, the facts recorder's record read by the Linux
# reader, and removed (msiexec /x) without a trace.
# The node check in HPC Pack's diagnostics, installed with it, is tried by diagnostics_test.sh.
#   msi_test.sh MSI SOURCE LINUX_READER SCRATCH HPC_COMMAND_DOUBLE
set -uo pipefail
msi=$1 source=$2 linuxReader=$3 scratch=$4 hpcDouble=$5
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch"
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
$wine cmd /c exit </dev/null >/dev/null 2>&1

timeout 300 $wine msiexec /i "$(winepath -w "$msi" 2>/dev/null || echo "$msi")" /qn </dev/null >"$scratch/install.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fault "msiexec /i ended with status $status: $(cat "$scratch/install.log")"

folder="$WINEPREFIX/drive_c/Program Files/cluster-membench"
for file in cluster-membench.exe cluster-membench-results.exe cluster-membench-facts.exe LICENSE.txt README.md \
            prometheus/cluster-membench-rules.yml; do
  [ -f "$folder/$file" ] || fault "not installed: $file"
done
for guide in "$source"/docs/*.md; do
  [ -f "$folder/docs/$(basename "$guide")" ] || fault "guide not installed: $(basename "$guide")"
done
[ ! -e "$folder/msmpi.dll" ] || fault "msmpi.dll is shipped"
version=$(sed -n 's/^project(cluster-membench VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

reader='C:\Program Files\cluster-membench\cluster-membench-results.exe'
facts='C:\Program Files\cluster-membench\cluster-membench-facts.exe'
for program in "$reader" "$facts"; do
  said=$($wine "$program" --version </dev/null 2>&1 | tr -d '\r')
  name=$(basename "${program//\\//}" .exe)
  [ "$said" = "$name $version" ] || fault "$name --version said: $said"
done

# Every pinned case, run by the installed reader in the golden folder.
golden=$source/tests/golden
goldenWindows=$(winepath -w "$golden" 2>/dev/null)
cases=0
while IFS=$'\t' read -r -a words; do
  [ "${#words[@]}" -gt 0 ] && [ "${words[0]:0:1}" != "#" ] || continue
  name=${words[0]}
  cases=$((cases + 1))
  # OUT/FILE: a file the case writes (a chart), here into the scratch folder by its Windows path.
  arguments=()
  outputs=()
  for word in "${words[@]:1}"; do
    if [ "${word#OUT/}" != "$word" ]; then
      outputs+=("${word#OUT/}")
      rm -f "$scratch/${word#OUT/}"
      arguments+=("Z:${scratch//\//\\}\\${word#OUT/}")
    else
      arguments+=("$word")
    fi
  done
  (cd "$golden" && $wine "$reader" "${arguments[@]}" </dev/null >"$scratch/out" 2>"$scratch/err")
  status=$?
  # Standard output as Windows text (CR LF); messages name paths as Windows joins them.
  got=$(printf 'status %s\n--- standard output\n' "$status"; tr -d '\r' <"$scratch/out"
        echo "--- standard error"; tr -d '\r' <"$scratch/err" | sed "s|${goldenWindows//\\/\\\\}|GOLDEN|g" | tr '\\' '/'
        for output in "${outputs[@]}"; do
          if [ -f "$scratch/$output" ]; then echo "--- $output: $name.$output"; else echo "--- $output (not written)"; fi
        done)
  # When a reference was made and a check ran is the clock's, not the reader's.
  clock='s/"made": "[^"]*"/"made": CLOCK/; s/^cluster_membench_check_\(node_\)\{0,1\}timestamp_seconds.*/& CLOCK/; s/ [0-9]* CLOCK$/ CLOCK/; s/ timestamp="[^"]*"/ timestamp=CLOCK/'
  got=$(sed "$clock" <<<"$got")
  expected=$(sed "$clock" "$golden/expected/cases/$name.txt")
  [ "$got" = "$expected" ] || fault "case $name differs: $(diff <(echo "$expected") <(echo "$got") | head -n 8)"
  # Each file written, byte for byte as the Linux reader writes it (a chart).
  for output in "${outputs[@]}"; do
    cmp -s "$scratch/$output" "$golden/expected/cases/$name.$output" || fault "case $name: $output differs from the Linux reader's"
  done
done <"$golden/cases.tsv"
[ "$cases" -gt 30 ] || fault "only $cases cases were found"

# Folders named with a drive letter, and with backslashes: read as folders.
(cd "$golden" && $wine "$reader" summary runs/four </dev/null 2>&1 | tr -d '\r') >"$scratch/slashes"
(cd "$golden" && $wine "$reader" summary 'runs\four' </dev/null 2>&1 | tr -d '\r') >"$scratch/backslashes"
$wine "$reader" summary "$goldenWindows\\runs\\four" </dev/null 2>&1 | tr -d '\r' >"$scratch/drive"
cmp -s "$scratch/slashes" "$scratch/backslashes" || fault "a folder named with backslashes reads otherwise"
cmp -s "$scratch/slashes" "$scratch/drive" || fault "a folder named with its drive letter reads otherwise"

# Wildcards, which no Windows shell expands: the installed reader expands them itself and reads
# the files the Linux shell would, in the same order; a pattern that matches nothing is named.
if [ -n "$linuxReader" ]; then
  (cd "$golden/runs/four" && $wine "$reader" 'results_memory_windows_clusters*.txt' </dev/null 2>&1 | tr -d '\r') >"$scratch/wild"
  (cd "$golden/runs/four" && "$linuxReader" results_memory_windows_clusters*.txt 2>&1) >"$scratch/shell"
  cmp -s "$scratch/wild" "$scratch/shell" || fault "a pattern reads otherwise than the shell's: $(diff "$scratch/shell" "$scratch/wild" | head -n 4)"
fi
# After a folder named with backslashes, in any case, a name with blanks and @ as the pattern's.
named=$(cd "$golden/runs/four" && ls results_memory_windows_clusters*.txt)
(cd "$golden" && $wine "$reader" summary 'runs\four\RESULTS_memory_windows_clusters @ *' </dev/null 2>&1 | tr -d '\r') >"$scratch/wild-folder"
(cd "$golden" && $wine "$reader" summary "runs\\four\\$named" </dev/null 2>&1 | tr -d '\r') >"$scratch/named"
cmp -s "$scratch/wild-folder" "$scratch/named" || fault "a pattern after a folder with backslashes reads otherwise: $(head -n 3 "$scratch/wild-folder")"
(cd "$golden" && $wine "$reader" 'runs\four\nothing*.txt' </dev/null >/dev/null 2>"$scratch/err")
status=$?
said=$(tr -d '\r' <"$scratch/err")
[ "$status" -eq 1 ] && [ "$said" = 'cluster-membench-results: runs\four\nothing*.txt: no file matches' ] ||
  fault "a pattern that matches nothing ended with status $status and said: $said"

# --output over a file that exists: written the second time as the first.
metrics='Z:'"${scratch//\//\\}"'\metrics.prom'
for round in first second; do
  (cd "$golden/runs" && $wine "$reader" summary --format prometheus --output "$metrics" four </dev/null >"$scratch/out" 2>&1) ||
    fault "the $round --output over the same file failed: $(tr -d '\r' <"$scratch/out")"
done
[ -s "$scratch/metrics.prom" ] || fault "--output left no file"

# The facts recorder's record, beside a run, read by the Linux reader.
mkdir -p "$scratch/run"
cp "$golden"/runs/four/results_memory_windows_clusters* "$scratch/run/"
$wine "$facts" --rank 0 --output 'Z:'"${scratch//\//\\}"'\run\facts.rank-0.json' </dev/null >/dev/null 2>&1 ||
  fault "the facts recorder failed"
if [ -n "$linuxReader" ]; then
  read=$("$linuxReader" facts --format csv "$scratch/run" 2>&1)
  [ $? -eq 0 ] && [[ "$read" == *",Windows "* ]] || fault "the Linux reader did not read the Windows record: $read"
fi

bash "$source/tests/windows/diagnostics_test.sh" "$folder" "$hpcDouble" "$golden" "$scratch/diagnostics" ||
  fault "the node check in HPC Pack's diagnostics (above)"

timeout 300 $wine msiexec /x "$(winepath -w "$msi" 2>/dev/null || echo "$msi")" /qn </dev/null >"$scratch/remove.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fault "msiexec /x ended with status $status"
[ ! -e "$folder" ] || fault "left behind: $(find "$folder" | head -n 5)"

echo "$cases cases compared; $faults faults"
[ "$faults" -eq 0 ]
