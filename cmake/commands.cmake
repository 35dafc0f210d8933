# Every command of cluster-membench, one line each: its name; where it comes from (a target of
# the build, or a script of the repository); where it is installed (bin, or sbin for those only
# root runs); its manual section; the one line of its manual's NAME. The install rules, the
# manual pages, the bash completions, the Lmod module (bin and sbin) and the tests' list of
# commands (membench_commands.txt in the build folder, read by the package, installed-tree and
# docs tests) are all made from this list: a command added here is installed, documented and
# tested everywhere, and one added anywhere else is not.
set(membenchCommands
  "cluster-membench|target|bin|1|benchmark of memory allocation for MPI clusters"
  "cluster-membench-results|target|bin|1|read the results files of cluster-membench: rows, summaries, comparisons, checks"
  "cluster-membench-facts|target|bin|1|record the facts of a host and process beside a cluster-membench run"
  "run_campaign.sh|scripts/run_campaign.sh|bin|1|several runs of cluster-membench per memory allocator, summarised and compared"
  "with_allocator.sh|scripts/with_allocator.sh|bin|1|run every rank of an MPI job with a memory allocator preloaded"
  "membench-launch|scripts/membench-launch|bin|1|run an MPI launcher with a folder of the run's own for the MPI library's files"
  "membench-srun.sbatch|scripts/slurm/membench-srun.sbatch|bin|1|cluster-membench as a Slurm batch job, started by srun"
  "membench-mpirun.sbatch|scripts/slurm/membench-mpirun.sbatch|bin|1|cluster-membench as a Slurm batch job, started by mpirun"
  "membench-healthcheck.sbatch|scripts/slurm/membench-healthcheck.sbatch|sbin|8|a health check of memory allocation on the nodes of a Slurm allocation"
  "membench-recheck|scripts/slurm/membench-recheck|sbin|8|re-check the nodes a health check drained, and bring back those that pass")

# The fields of one line of the list: NAME, SOURCE, DIRECTORY, SECTION and SUMMARY in the
# caller's variables of those names (prefixed).
function(membenchCommandFields line prefix)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(GET fields 2 directory)
  list(GET fields 3 section)
  list(GET fields 4 summary)
  set(${prefix}Name "${name}" PARENT_SCOPE)
  set(${prefix}Source "${source}" PARENT_SCOPE)
  set(${prefix}Directory "${directory}" PARENT_SCOPE)
  set(${prefix}Section "${section}" PARENT_SCOPE)
  set(${prefix}Summary "${summary}" PARENT_SCOPE)
endfunction()

# What runs a command of the list to make its manual page and completion (from its --help), and
# what that depends on: the built program, or the script with the scripts' library
# (${scriptsLibrary}). Both empty for a target this build does not make.
function(membenchCommandProgram name source programVariable dependsVariable)
  if(source STREQUAL "target")
    if(TARGET ${name})
      set(${programVariable} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
      set(${dependsVariable} ${name} PARENT_SCOPE)
    else()
      set(${programVariable} "" PARENT_SCOPE)
      set(${dependsVariable} "" PARENT_SCOPE)
    endif()
  else()
    set(${programVariable} "${PROJECT_SOURCE_DIR}/${source}" PARENT_SCOPE)
    set(${dependsVariable} "${PROJECT_SOURCE_DIR}/${source}" ${scriptsLibrary} PARENT_SCOPE)
  endif()
endfunction()
