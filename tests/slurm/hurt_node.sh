#!/bin/sh
# cluster-membench as the health-check tests start it: the real program (MEMBENCH_REAL_PROGRAM),
# hurt on the nodes that MEMBENCH_HURT names, as "HOST:FAULT" words ("*" for every host):
#   crash          the node's first worker crashes (SIGSEGV) once it has sent its first figures
#   crash-in-wrapper  the same, the worker started by this script as its child; the script
#                  outlives it (as a wrapper with work of its own after the program would)
#   stop           every process of the node stops (SIGSTOP) half a second into its run
#   cannot-start   the program cannot be started (status 127, as for a missing program)
#   out-of-memory  the node's processes may use only 500000 KiB of address space (ulimit -v)
# MEMBENCH_HURT_LIBRARY is the library that crashes a worker (tests/e2e/hurt_worker.cpp).
fault=
for hurt in ${MEMBENCH_HURT:-}; do
    case "$hurt" in
        "$(hostname)":* | "*":*) fault=${hurt#*:} ;;
    esac
done
case "$fault" in
    crash)
        if [ "${SLURM_PROCID:-0}" = 1 ]; then
            export LD_PRELOAD="$MEMBENCH_HURT_LIBRARY" MEMBENCH_HURT_SIGNAL=11
        fi
        ;;
    crash-in-wrapper)
        if [ "${SLURM_PROCID:-0}" = 1 ]; then
            LD_PRELOAD="$MEMBENCH_HURT_LIBRARY" MEMBENCH_HURT_SIGNAL=11 "$MEMBENCH_REAL_PROGRAM"
            status=$?
            sleep 60
            exit "$status"
        fi
        ;;
    stop) (sleep 0.5; kill -STOP $$) & ;;
    cannot-start) exec "$MEMBENCH_REAL_PROGRAM.missing" ;;
    out-of-memory)
        # shellcheck disable=SC3045  # Debian's sh (dash) has ulimit -v
        ulimit -v 500000
        ;;
esac
exec "$MEMBENCH_REAL_PROGRAM"
