@echo off
rem The PreStep of the node check in HPC Pack's diagnostics, on the head node: adds to the job
rem that the diagnostic service made for the test (DIAG_RUNSTEP_JOBID) the runs of every node
rem of the test (DIAG_NODELIST): MEMBENCH_RUNS tasks per node, one after the other, each on that
rem node alone with rank 0 and MEMBENCH_RANKS_PER_NODE workers, in a folder of its own,
rem %DIAG_DATA%\runs\NODE\RUN, and ended after MEMBENCH_STEP_MINUTES. A task's command starts
rem with "cmd.exe /c call", so that cmd.exe keeps the quotes of the paths with blanks after it.
rem (Each loop's body is a subroutine, one simple command a line: cmd.exe's blocks are
rem parsed whole, before their variables change.)
setlocal EnableExtensions
set "here=%~dp0"
call "%here%membench-diag-settings.cmd"
if errorlevel 1 exit /b 2
if not defined DIAG_RUNSTEP_JOBID goto notDiagnostics
if not defined DIAG_DATA goto notDiagnostics
if defined DIAG_NODELIST1 goto tooManyNodes
set /a cores=MEMBENCH_RANKS_PER_NODE+1
set tasks=0
set failed=
for %%n in (%DIAG_NODELIST%) do call :addNode %%n
if defined failed exit /b 2
if "%tasks%"=="0" goto noNodes
echo membench-diagnostics: %tasks% runs added to job %DIAG_RUNSTEP_JOBID%
exit /b 0

:notDiagnostics
echo membench-diagnostics: no DIAG_RUNSTEP_JOBID or DIAG_DATA: this is the PreStep of an HPC Pack diagnostic test (test run membench-check)
exit /b 2

:tooManyNodes
echo membench-diagnostics: more nodes than one run of the test can take (the list goes on in DIAG_NODELIST1): run it on fewer nodes at a time
exit /b 2

:noNodes
echo membench-diagnostics: no node to run on (DIAG_NODELIST is empty)
exit /b 2

rem addNode NODE: the node's runs, each after the one before.
:addNode
set previous=
for /l %%r in (1,1,%MEMBENCH_RUNS%) do call :addRun %1 %%r
exit /b 0

rem addRun NODE RUN
:addRun
if defined failed exit /b 0
mkdir "%DIAG_DATA%\runs\%1\%2" 2>nul
set depend=
if defined previous set "depend=/depend:%previous%"
job add %DIAG_RUNSTEP_JOBID% /name:%1-%2 %depend% /requirednodes:%1 /numcores:%cores% /runtime:0:0:%MEMBENCH_STEP_MINUTES% /workdir:"%DIAG_DATA%\runs\%1\%2" cmd.exe /c call "%here%membench-diag-run.cmd" "%MEMBENCH_PROGRAM%" %MEMBENCH_WAIT_LIMIT%
if errorlevel 1 goto addFailed
set "previous=%1-%2"
set /a tasks+=1
exit /b 0
:addFailed
echo membench-diagnostics: job add failed for %1, run %2: the test is not run
set failed=1
exit /b 0
