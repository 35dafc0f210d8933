@echo off
rem The PostStep of the node check in HPC Pack's diagnostics, on the head node: how each node's
rem runs ended (from their folders under %DIAG_DATA%\runs), each node's outcome against the
rem reference by cluster-membench-results check (the same check, outcomes and limit on the nodes
rem taken offline as the Slurm health check's), HPC Cluster Manager's report (Report.html) and
rem the run's result (PostStepResult.xml), its metrics (with MEMBENCH_TEXTFILE_DIR, for
rem windows_exporter), and then:
rem   check    with MEMBENCH_OFFLINE=1, the nodes that fail or are broken taken offline
rem            (never more than MEMBENCH_DRAIN_MAX), each with its reason in the record of the
rem            nodes this check took offline (MEMBENCH_OFFLINE_RECORD)
rem   recheck  a node of that record brought online only when its own runs passed now; one
rem            that fails or is broken stays offline with its new reason; one not measured
rem            stays offline; a node offline for another reason (not in the record) is left alone
rem It ends with status 0 when the report is written, whatever the nodes' outcomes (the result
rem says them), and 2 when the check could not run.
rem   membench-diag-poststep.cmd check|recheck
rem (Each loop's body is a subroutine, one simple command a line: cmd.exe's blocks are
rem parsed whole, before their variables change.)
setlocal EnableExtensions
set "mode=%~1"
if not "%mode%"=="check" if not "%mode%"=="recheck" goto wrongMode
call "%~dp0membench-diag-settings.cmd"
if errorlevel 1 exit /b 2
if not defined DIAG_DATA goto notDiagnostics
pushd "%DIAG_DATA%"
if errorlevel 1 exit /b 2

rem The record of runs the check reads: NODE, HOST, FOLDER and how the run ended, by tabs. A run
rem that started and left no status was ended at its time limit; one that never started (its
rem node unreachable, the job cancelled) left no figures. Neither is ever taken offline for it.
type nul > outcomes.tsv
for %%n in (%DIAG_NODELIST%) do call :recordNode %%n

set drainMax=
if defined MEMBENCH_DRAIN_MAX set "drainMax=--drain-max %MEMBENCH_DRAIN_MAX%"
set check="%MEMBENCH_READER%" check --reference "%MEMBENCH_REFERENCE%" --tolerance %MEMBENCH_TOLERANCE% --busy-load %MEMBENCH_BUSY_LOAD% --role worker --outcomes outcomes.tsv %drainMax%
set ended=0
call :write html Report.html
call :write stepresult PostStepResult.xml
call :write nodes nodes.tsv
call :write drain offline.tsv
rem The check's metrics for windows_exporter's textfile collector, the series of the nodes not
rem checked now kept (a re-check of a few nodes updates the metrics of all).
if defined MEMBENCH_TEXTFILE_DIR call :write "prometheus --update" "%MEMBENCH_TEXTFILE_DIR%\cluster_membench_check.prom"
if not "%ended%"=="0" goto cannotCheck
type nodes.tsv

if "%mode%"=="recheck" goto recheck
if "%MEMBENCH_OFFLINE%"=="0" goto reportOnly
for /f "usebackq tokens=1,* delims=	" %%a in ("offline.tsv") do call :takeOffline "%%a" "%%b"
popd
exit /b 0

:recheck
for /f "usebackq tokens=1,2,* delims=	" %%a in ("nodes.tsv") do call :recheckNode "%%a" "%%b" "%%c"
rem A node of the record that fails or is broken again stays offline with its new reason; one
rem that is not in the record is taken offline as the check takes it.
for /f "usebackq tokens=1,* delims=	" %%a in ("offline.tsv") do call :takeOffline "%%a" "%%b"
popd
exit /b 0

:reportOnly
echo membench-diagnostics: MEMBENCH_OFFLINE is 0: no node is taken offline
popd
exit /b 0

:wrongMode
echo membench-diagnostics: the PostStep is run as 'membench-diag-poststep.cmd check' or '... recheck', not '%mode%'
exit /b 2

:notDiagnostics
echo membench-diagnostics: no DIAG_DATA: this is the PostStep of an HPC Pack diagnostic test
exit /b 2

:cannotCheck
echo membench-diagnostics: cluster-membench-results check could not run (status %ended%): no node is taken offline or brought online
popd
exit /b 2

rem recordNode NODE: a line per run of the node.
:recordNode
for /l %%r in (1,1,%MEMBENCH_RUNS%) do call :recordRun %1 %%r
exit /b 0

rem recordRun NODE RUN
:recordRun
set "end=not measured: no figures"
if exist "runs\%1\%2\started.txt" set "end=not measured: time limit"
if exist "runs\%1\%2\status.txt" call :runStatus "runs\%1\%2\status.txt"
>> outcomes.tsv echo %1	%1	runs/%1/%2	%end%
exit /b 0

rem runStatus FILE: "ok", or "status N" for the launcher's status N; a status outside 0 to 255 (a
rem Windows exception, 0xC0000005, reads as -1073741819) as "status 255".
:runStatus
set status=
set /p status=<%1
set "status=%status: =%"
if not defined status set status=255
set /a number=status 2>nul
if not "%number%"=="%status%" set status=255
if %status% lss 0 set status=255
if %status% gtr 255 set status=255
set "end=status %status%"
if "%status%"=="0" set end=ok
exit /b 0

rem write "FORMAT [OPTION]" FILE: the check in that format into the file. Statuses 4 and 5 (a node fails,
rem is broken or was not measured) are the result's to say; any other but 0 ends the PostStep.
:write
%check% --format %~1 --output %2
if errorlevel 6 goto writeFailed
if errorlevel 4 exit /b 0
if errorlevel 1 goto writeFailed
exit /b 0
:writeFailed
set ended=%errorlevel%
exit /b 0

rem recheckNode NODE OUTCOME REASON
:recheckNode
if "%~2"=="pass" goto recheckPass
if "%~2"=="not measured" echo membench-diagnostics: stays as it is: %~1 was not measured: %~3
exit /b 0
:recheckPass
call :inRecord %1
if errorlevel 1 goto notTakenByUs
node online %~1
if errorlevel 1 goto onlineFailed
call :forget %1
echo membench-diagnostics: brought online: %~1 passed its own runs
exit /b 0
:notTakenByUs
echo membench-diagnostics: left alone: %~1 passed, but this check did not take it offline
exit /b 0
:onlineFailed
echo membench-diagnostics: node online %~1 failed: it stays in the record
exit /b 0

rem takeOffline NODE REASON: a node that fails or is broken, taken offline and kept in the record
rem with its reason. One in the record already keeps its place with the new reason; one that HPC
rem Pack cannot take offline (offline already, for another reason) is left alone and named.
:takeOffline
call :inRecord %1
if errorlevel 1 goto takeItOffline
call :forget %1
call :remember %1 %2
echo membench-diagnostics: stays offline: %~1: %~2
exit /b 0
:takeItOffline
node offline %~1
if errorlevel 1 goto offlineAlready
call :remember %1 %2
echo membench-diagnostics: taken offline: %~1: %~2
exit /b 0
:offlineAlready
echo membench-diagnostics: left alone: %~1 could not be taken offline (offline already, not by this check): %~2
exit /b 0

rem inRecord NODE: status 0 when the record names the node.
:inRecord
set found=
if exist "%MEMBENCH_OFFLINE_RECORD%" for /f "usebackq tokens=1 delims=	" %%x in ("%MEMBENCH_OFFLINE_RECORD%") do if /i "%%x"=="%~1" set found=1
if defined found exit /b 0
exit /b 1

rem remember NODE REASON
:remember
for %%d in ("%MEMBENCH_OFFLINE_RECORD%") do if not exist "%%~dpd" mkdir "%%~dpd"
>> "%MEMBENCH_OFFLINE_RECORD%" echo %~1	%~2
exit /b 0

rem forget NODE: the record without the node's line.
:forget
if not exist "%MEMBENCH_OFFLINE_RECORD%" exit /b 0
type nul > "%MEMBENCH_OFFLINE_RECORD%.new"
for /f "usebackq tokens=1,* delims=	" %%x in ("%MEMBENCH_OFFLINE_RECORD%") do if /i not "%%x"=="%~1" >> "%MEMBENCH_OFFLINE_RECORD%.new" echo %%x	%%y
move /y "%MEMBENCH_OFFLINE_RECORD%.new" "%MEMBENCH_OFFLINE_RECORD%" > nul
exit /b 0
