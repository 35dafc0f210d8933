@echo off
rem The settings of the node check in HPC Pack's diagnostics, shared by its steps: each is an
rem environment variable, set in the test's definition (cluster-membench-diagnostics.xml) or
rem left to its default here. Called by the steps; says what is wrong and ends with status 2
rem when a setting cannot be used.
rem The programs: those installed beside this folder unless named.
if not defined MEMBENCH_PROGRAM for %%p in ("%~dp0..\cluster-membench.exe") do set "MEMBENCH_PROGRAM=%%~fp"
if not defined MEMBENCH_READER for %%p in ("%~dp0..\cluster-membench-results.exe") do set "MEMBENCH_READER=%%~fp"
if not defined MEMBENCH_RUNS set MEMBENCH_RUNS=3
if not defined MEMBENCH_RANKS_PER_NODE set MEMBENCH_RANKS_PER_NODE=1
if not defined MEMBENCH_TOLERANCE set MEMBENCH_TOLERANCE=0.10
if not defined MEMBENCH_BUSY_LOAD set MEMBENCH_BUSY_LOAD=1
if not defined MEMBENCH_WAIT_LIMIT set MEMBENCH_WAIT_LIMIT=120
if not defined MEMBENCH_STEP_MINUTES set MEMBENCH_STEP_MINUTES=5
if not defined MEMBENCH_OFFLINE set MEMBENCH_OFFLINE=0
if not defined MEMBENCH_OFFLINE_RECORD set "MEMBENCH_OFFLINE_RECORD=%ProgramData%\cluster-membench\offline-nodes.tsv"
call :wholeNumber MEMBENCH_RUNS
if errorlevel 1 exit /b 2
call :wholeNumber MEMBENCH_RANKS_PER_NODE
if errorlevel 1 exit /b 2
call :wholeNumber MEMBENCH_WAIT_LIMIT
if errorlevel 1 exit /b 2
call :wholeNumber MEMBENCH_STEP_MINUTES
if errorlevel 1 exit /b 2
if not "%MEMBENCH_OFFLINE%"=="0" if not "%MEMBENCH_OFFLINE%"=="1" (
  echo membench-diagnostics: MEMBENCH_OFFLINE must be 0 or 1, not '%MEMBENCH_OFFLINE%'
  exit /b 2
)
if defined MEMBENCH_DRAIN_MAX call :wholeNumber MEMBENCH_DRAIN_MAX
if errorlevel 1 exit /b 2
if not defined MEMBENCH_REFERENCE (
  echo membench-diagnostics: set MEMBENCH_REFERENCE in the test's definition to the reference file ^(cluster-membench-results reference^)
  exit /b 2
)
if not exist "%MEMBENCH_REFERENCE%" (
  echo membench-diagnostics: MEMBENCH_REFERENCE: %MEMBENCH_REFERENCE% cannot be found
  exit /b 2
)
exit /b 0

rem A setting that must be a whole number from 1 to 99999 (0 too for the most nodes taken offline).
:wholeNumber
setlocal EnableDelayedExpansion
set "value=!%1!"
if not defined value goto notWhole
rem Decimal digits only: set /a reads anything else otherwise (a name, octal, an expression).
set number=
set /a number=!value! 2>nul
if not "!number!"=="!value!" goto notWhole
if !value! gtr 99999 goto notWhole
if /i not "%1"=="MEMBENCH_DRAIN_MAX" if !value! lss 1 goto notWhole
exit /b 0
:notWhole
echo membench-diagnostics: %1 must be a whole number, not '!value!'
exit /b 1
