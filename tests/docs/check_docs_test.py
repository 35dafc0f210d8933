#!/usr/bin/env python3
"""The checker of the manual, checked: on fixture pages (tests/docs/fixtures) that break each
rule it must report the fault and fail; on a page that holds it must pass, having run every block.

  check_docs_test.py LAUNCHER SCRATCH
"""

import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

# page: (status, what the report must hold)
CASES = {
    "good.md": (0, ["3 of 4 blocks run; not run here: 1 cluster"]),
    "consecutive.md": (1, ["consecutive.md:9: $ echo two", "expected:\n    three", "got:\n    two",
                           "2 of 2 blocks run"]),
    "wrong-output.md": (1, ["wrong-output.md:4: $ printf", "status 0 (expected 0)", "got:\n    a\n    b"]),
    "wrong-status.md": (1, ["wrong-status.md:4: $ echo done; exit 3\n  status 3 (expected 0)",
                            "wrong-status.md:8: the block ended with status 1"]),
    "unknown-mark.md": (1, ["not run for a reason that is not one of", "'elsewhere'"]),
    "crontab.md": (1, ["3 of 3 blocks run", "crontab.md:24: the job ended with status 7 as cron runs it",
                       "crontab.md:25: neither NAME=value nor five time fields and a command"]),
}


def main():
    launcher, scratch = sys.argv[1], Path(sys.argv[2])
    faults = []
    for page, (status, said) in CASES.items():
        result = subprocess.run([sys.executable, str(HERE / "check_docs.py"), "examples", "--prefix", str(scratch),
                                 "--launcher", launcher, "--scratch", str(scratch / page), str(HERE / "fixtures" / page)],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if result.returncode != status:
            faults.append(f"{page}: status {result.returncode}, expected {status}:\n{result.stdout}{result.stderr}")
        for text in said:
            if text not in result.stdout:
                faults.append(f"{page}: the report lacks {text!r}:\n{result.stdout}")
    for fault in faults:
        print(fault)
    print(f"{len(CASES)} fixture pages checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
