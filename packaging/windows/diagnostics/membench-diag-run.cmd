@echo off
rem One run of the node check, a task of the diagnostic test's job on one node, in its run's
rem folder: the benchmark under MS-MPI's mpiexec (a rank on each core the task was given), its
rem console and errors kept beside its results file, and how it ended in status.txt, which the
rem PostStep reads. It always ends with status 0, so that one node's failure does not end the
rem others' runs; the PostStep judges it.
rem   membench-diag-run.cmd PROGRAM WAIT_LIMIT
setlocal
set "MEMBENCH_WAIT_LIMIT=%~2"
> started.txt echo %DATE% %TIME%
mpiexec "%~1" < NUL > console.txt 2> errors.txt
> status.txt echo %ERRORLEVEL%
exit /b 0
