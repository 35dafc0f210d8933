#!/usr/bin/env python3
"""Checks the manual (README.md and docs/*.md) against the programs.

  check_docs.py examples (--prefix PREFIX | --build BUILD --cmake CMAKE) --launcher MPIRUN --scratch DIR PAGE...
      Runs every command example of the pages, page by page, each page in a new folder of its
      own with its blocks in order (a later block may use the files an earlier one made):
        ```console   lines "$ COMMAND" (continued by a trailing backslash) are run, and the
                     lines after each, up to the next "$ ", are its expected output (standard
                     output and standard error together); a line "..." stands for any number
                     of lines, "..." within a line for any text, and a last line "[N]" for the
                     exit status N (0 otherwise).
        ```sh        the whole block is run by bash -e; it must end with status 0.
        ```crontab   a crontab's lines, run as cron runs them: its NAME=value lines set the
                     jobs' environment over cron's own (SHELL=/bin/sh, PATH=/usr/bin:/bin, HOME,
                     LOGNAME), in which /usr/local stands for PREFIX (the one liberty taken: the
                     pages install there); each job line's command (after its five time fields)
                     is cut at its first unescaped %, the rest being its standard input with
                     each further % a line end, \% being a %; it runs by /bin/sh -c in HOME
                     (the page's folder) and must end with status 0.
      A page's commands run as a user types them: in a clean environment (the system's PATH,
      HOME, and PREFIX, where the build was installed as Installing says), changed only by the
      page's own ```sh environment block, which the page shows for how its commands are meant to
      be run (the programs on PATH, Open MPI told that root may run it); the environment that
      block leaves is the one every later block of the page runs in.
      A block whose info string names a reason after the language is not run here, and the
      reason must be one of these:
        cluster      needs several nodes, a Slurm cluster or a site's own files
        repository   the repository's own set-up, build and test commands, which the test
                     command runs in its stages
        slurm        run by the tests on their Slurm of three nodes, as they stand (check_docs.py
                     blocks hands them over)
        windows      Windows commands
      Every block found is run or left out for its reason: the count of blocks run is printed
      and compared with the count found, and any difference is a fault.
      --launcher names the MPI launcher the build was made for; the pages' `mpirun` must be it
      (the system's default, as a user would find it), or the check stops.

  check_docs.py blocks --mark MARK PAGE...
      Prints the blocks of the pages marked MARK, one after the other, as one bash script that
      stops at the first command that fails (for a test that runs them where they can run).

  check_docs.py names (--prefix PREFIX | --build BUILD --cmake CMAKE) --scratch DIR PAGE...
      Every relative link and anchor of the pages resolves, and every option and verb the pages
      name for the programs and scripts exists in their --help.

With --build, examples installs the build folder BUILD as Installing says, CMAKE --install BUILD
into /usr/local, but into a /usr/local of its own: it runs in a mount namespace of its own
(unshare, as root) where /usr/local is an overlay whose changes go into DIR and vanish with it.
The pages then run with nothing added to the environment (no PREFIX): what a guide needs it says
itself. names installs BUILD into DIR/prefix and reads the commands' --help there; the commands
are those of BUILD/membench_commands.txt (the build's one list of them).

Exit status 0 when all holds, 1 otherwise (each fault on one line), 2 for a wrong command line.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

NOT_RUN_REASONS = {"cluster", "repository", "slurm", "windows"}
RUN_LANGUAGES = {"sh", "console", "crontab"}
ENVIRONMENT = "environment"  # the info word of a page's block that makes its commands' environment
TIME_LIMIT = 600


class Block:
    def __init__(self, page, line, language, reason, text):
        self.page, self.line, self.language, self.reason, self.text = page, line, language, reason, text


def blocks_of(page):
    """The fenced code blocks of a page, with their first line's number."""
    found = []
    lines = page.read_text(encoding="utf-8").split("\n")
    index = 0
    while index < len(lines):
        match = re.match(r"^```(\S*)\s*(.*)$", lines[index])
        if not match:
            index += 1
            continue
        start = index
        body = []
        index += 1
        while index < len(lines) and lines[index] != "```":
            body.append(lines[index])
            index += 1
        index += 1
        found.append(Block(page, start + 1, match.group(1), match.group(2).strip(), "\n".join(body)))
    return found


# --- examples ---------------------------------------------------------------------------------

def console_commands(block):
    """(line, command, expected lines) of a console block."""
    commands = []
    lines = block.text.split("\n")
    index = 0
    while index < len(lines):
        line = lines[index]
        if not line.startswith("$ "):
            raise ValueError(f"{block.page}:{block.line + 1 + index}: output before any command: {line!r}")
        first = index
        command = line[2:]
        while command.endswith("\\") and index + 1 < len(lines):
            index += 1
            command = command + "\n" + lines[index]
        index += 1
        expected = []
        while index < len(lines) and not lines[index].startswith("$ "):
            expected.append(lines[index])
            index += 1
        commands.append((block.line + 1 + first, command, expected))
    return commands


def line_matches(expected, actual):
    """A line equal to the expected one, where "..." inside a line stands for any text."""
    if "..." not in expected:
        return expected == actual
    return re.fullmatch(".*".join(re.escape(part) for part in expected.split("...")), actual) is not None


def output_matches(expected, actual):
    """Whether the lines match, a line "..." standing for any number of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(output_matches(expected[1:], actual[skip:]) for skip in range(len(actual) + 1))
    return bool(actual) and line_matches(expected[0], actual[0]) and output_matches(expected[1:], actual[1:])


def cron_command(text):
    """A crontab command as cron takes it: (the command, its standard input or None). The command
    ends at the first unescaped %; after it, each unescaped % is a line end of the input; \\% is %."""
    parts, current, index = [], "", 0
    while index < len(text):
        if text[index] == "\\" and index + 1 < len(text) and text[index + 1] == "%":
            current += "%"
            index += 2
            continue
        if text[index] == "%":
            parts.append(current)
            current = ""
        else:
            current += text[index]
        index += 1
    parts.append(current)
    return parts[0], ("\n".join(parts[1:]) + "\n" if len(parts) > 1 else None)


def run_crontab(block, folder, prefix):
    """(prefix: what /usr/local stands for, where the pages were installed elsewhere.)"""
    """Runs a crontab block's jobs as cron would; the faults found."""
    environment = {"SHELL": "/bin/sh", "PATH": "/usr/bin:/bin", "HOME": str(folder), "LOGNAME": "root"}
    faults = []
    for offset, line in enumerate(block.text.split("\n")):
        where = f"{block.page}:{block.line + 1 + offset}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        assignment = re.match(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*)$", line)
        if assignment:
            value = assignment.group(2).strip()
            if len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"":
                value = value[1:-1]
            environment[assignment.group(1)] = value.replace("/usr/local", prefix) if prefix else value
            continue
        fields = line.split(None, 5)
        if len(fields) < 6:
            faults.append(f"{where}: neither NAME=value nor five time fields and a command: {line!r}")
            continue
        command, given = cron_command(fields[5])
        result = subprocess.run(["/bin/sh", "-c", command], cwd=folder, env=environment, capture_output=True,
                                input=given if given is not None else "", text=True, timeout=TIME_LIMIT)
        if result.returncode != 0:
            faults.append(f"{where}: the job ended with status {result.returncode} as cron runs it:\n"
                          f"{result.stdout}{result.stderr}")
    return faults


def clean_environment(arguments):
    """What a new login of root's holds (and, for pages checked against an install prefix of
    their own rather than /usr/local, PREFIX)."""
    environment = {
        "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "HOME": str(Path(arguments.scratch)),
    }
    if arguments.prefix:
        environment["PREFIX"] = str(Path(arguments.prefix))
    return environment


def environment_after(block, environment, folder):
    """The environment a page's environment block leaves, or a fault."""
    script = block.text + "\nenv -0"
    result = subprocess.run(["/bin/bash", "-e", "-o", "pipefail", "-c", script], cwd=folder, env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT)
    if result.returncode != 0:
        return None, (f"{block.page}:{block.line}: the environment block ended with status {result.returncode}:\n"
                      f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    made = {}
    for entry in result.stdout.split(b"\0"):
        name, _, value = entry.decode(errors="replace").partition("=")
        if name and name not in ("_", "PWD", "OLDPWD", "SHLVL"):
            made[name] = value
    return made, None


def run_examples(arguments):
    pages = [Path(page) for page in arguments.pages]
    faults = []
    skipped = {}
    # Counted apart from the loop that runs them: a block the loop passes over is a fault.
    found = sum(1 for page in pages for block in blocks_of(page) if block.language in RUN_LANGUAGES)
    ran = 0
    system_mpirun = shutil.which("mpirun", path=clean_environment(arguments)["PATH"])
    if system_mpirun is None or Path(system_mpirun).resolve() != Path(arguments.launcher).resolve():
        print(f"the pages' mpirun ({system_mpirun}) is not the launcher of this build ({arguments.launcher}): "
              "make it the system's default (update-alternatives --config mpirun)")
        return 1
    for page in pages:
        folder = Path(arguments.scratch) / page.stem
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir(parents=True)
        environment = clean_environment(arguments)
        for block in blocks_of(page):
            if block.language not in RUN_LANGUAGES:
                continue
            where = f"{page}:{block.line}"
            if block.reason == ENVIRONMENT and block.language == "sh":
                made, fault = environment_after(block, environment, folder)
                ran += 1
                if fault:
                    faults.append(fault)
                else:
                    environment = made
                continue
            if block.reason:
                if block.reason not in NOT_RUN_REASONS:
                    faults.append(f"{where}: not run for a reason that is not one of "
                                  f"{', '.join(sorted(NOT_RUN_REASONS))}: {block.reason!r}")
                skipped[block.reason] = skipped.get(block.reason, 0) + 1
                continue
            if block.language == "crontab":
                faults.extend(run_crontab(block, folder, str(Path(arguments.prefix)) if arguments.prefix else ""))
                ran += 1
                continue
            if block.language == "sh":
                result = subprocess.run(["/bin/bash", "-e", "-o", "pipefail", "-c", block.text], cwd=folder,
                                        env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=TIME_LIMIT)
                ran += 1
                if result.returncode != 0:
                    faults.append(f"{where}: the block ended with status {result.returncode}:\n"
                                  f"{result.stdout}{result.stderr}")
                continue
            try:
                commands = console_commands(block)
            except ValueError as problem:
                faults.append(str(problem))
                continue
            ran += 1
            for line, command, expected in commands:
                status = 0
                if expected and re.fullmatch(r"\[\d+\]", expected[-1]):
                    status = int(expected[-1][1:-1])
                    expected = expected[:-1]
                result = subprocess.run(["/bin/bash", "-o", "pipefail", "-c", command], cwd=folder, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, timeout=TIME_LIMIT)
                actual = result.stdout.split("\n")
                if actual and actual[-1] == "":
                    actual.pop()
                if result.returncode != status or not output_matches(expected, actual):
                    faults.append(f"{page}:{line}: $ {command}\n  status {result.returncode} (expected {status})\n"
                                  "  expected:\n" + "".join(f"    {text}\n" for text in expected) +
                                  "  got:\n" + "".join(f"    {text}\n" for text in actual))
    left_out = sum(skipped.values())
    print(f"{ran} of {found} blocks run; not run here: " +
          (", ".join(f"{count} {reason}" for reason, count in sorted(skipped.items())) or "none"))
    if ran + left_out != found:
        faults.append(f"{found} blocks found, but {ran} run and {left_out} left out")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


# --- names and links -------------------------------------------------------------------------

PROGRAMS = ["cluster-membench", "cluster-membench-results", "cluster-membench-facts", "run_campaign.sh",
            "with_allocator.sh", "membench-recheck", "membench-launch"]

# Options of other tools that the pages name, by tool: a name in the pages must be one of ours
# or one of these.
FOREIGN_OPTIONS = {
    "mpirun": {"--mca", "--oversubscribe", "--allow-run-as-root", "--wdir", "--hostfile", "--np"},
    "srun, sbatch": {"--mpi", "--input", "--chdir", "--kill-on-bad-exit", "--nodes", "--time", "--mem-per-cpu",
                     "--reservation", "--ntasks-per-node", "--signal", "--exclusive", "--open-mode"},
    "check_docs.py": {"--mark"},
    "cmake, cpack, ctest": {"--build", "--install", "--prefix", "--config", "--output-on-failure", "--target",
                            "--test-dir"},
    "bash": {"--norc", "--noprofile"},
    "lintian": {"--pedantic", "--display-info"},
    "valgrind": {"--tool"},
    "prometheus-node-exporter": {"--collector", "--collector.textfile.directory", "--web"},
}


def slug(heading):
    """GitHub's anchor of a heading."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors_of(page):
    found = set()
    in_block = False
    for line in page.read_text(encoding="utf-8").split("\n"):
        if line.startswith("```"):
            in_block = not in_block
        elif not in_block and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def help_texts(prefix):
    """--help of every program, and of each verb of the reader: {(program, verb): text}."""
    texts = {}
    folders = [prefix / "bin", prefix / "sbin"]
    for program in PROGRAMS:
        path = next((folder / program for folder in folders if (folder / program).exists()), None)
        if path is None:
            raise SystemExit(f"{program} is not installed under {prefix}")
        said = subprocess.run([str(path), "--help"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
        texts[(program, "")] = said.stdout + said.stderr
    reader = prefix / "bin" / "cluster-membench-results"
    top = texts[("cluster-membench-results", "")]
    verbs = re.findall(r"^  ([a-z]+) ", top.split("\nSubcommands:\n", 1)[1], re.M)
    for verb in verbs:
        texts[("cluster-membench-results", verb)] = subprocess.run([str(reader), verb, "--help"], capture_output=True,
                                                                   text=True, stdin=subprocess.DEVNULL).stdout
    return texts, verbs


def options_in(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text))


def check_names(arguments):
    prefix = Path(arguments.prefix)
    pages = [Path(page) for page in arguments.pages]
    texts, verbs = help_texts(prefix)
    ours = set()
    for text in texts.values():
        ours |= options_in(text)
    foreign = set().union(*FOREIGN_OPTIONS.values())
    faults = []
    for page in pages:
        text = page.read_text(encoding="utf-8")
        # Links and anchors.
        for number, line in enumerate(text.split("\n"), 1):
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                if re.match(r"^[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                destination = (page.parent / path).resolve() if path else page.resolve()
                if not destination.exists():
                    faults.append(f"{page}:{number}: link to a file that does not exist: {target}")
                elif anchor and destination.suffix == ".md" and anchor not in anchors_of(destination):
                    faults.append(f"{page}:{number}: link to an anchor that does not exist: {target}")
        # Command lines of our programs: each option in that program's (and verb's) --help.
        code_lines = []
        for block in blocks_of(page):
            if block.language in RUN_LANGUAGES or block.language == "":
                code_lines += [(block.line, line) for line in block.text.split("\n")]
        for number, line in enumerate(text.split("\n"), 1):
            code_lines += [(number, span) for span in re.findall(r"`([^`]+)`", line)]
        for number, line in code_lines:
            # Quoted arguments are values (a launcher command for run_campaign.sh, say).
            words = re.split(r"\s+", re.sub(r'"[^"]*"', '""', line.replace("$ ", "", 1)))
            for position, word in enumerate(words):
                program = word.rsplit("/", 1)[-1]
                if program not in PROGRAMS:
                    continue
                rest = words[position + 1:]
                verb = ""
                if program == "cluster-membench-results":
                    verb = next((candidate for candidate in rest if candidate in verbs), "")
                    named = next((candidate for candidate in rest if re.fullmatch(r"[a-z]+", candidate)), None)
                    if named is not None and named not in verbs and rest and rest[0] == named:
                        faults.append(f"{page}:{number}: {program} has no verb {named!r}: {line.strip()}")
                # What follows membench-launch is a launcher's command line, not its options.
                if program == "membench-launch":
                    break
                # --help is how the texts were read: every program answers it.
                known = options_in(texts[(program, verb)]) | options_in(texts[(program, "")]) | {"--help"}
                for candidate in rest:
                    if candidate in ("|", "||", "&&", ";", ">", "<") or candidate.rsplit("/", 1)[-1] in PROGRAMS:
                        break
                    option = re.match(r"^(--[a-z][a-z0-9-]*)", candidate)
                    if option and option.group(1) not in known:
                        faults.append(f"{page}:{number}: {program} {verb} has no option {option.group(1)}: "
                                      f"{line.strip()}")
                break
        # Any other option the prose names: one of ours, or of a tool the pages use.
        for number, line in enumerate(text.split("\n"), 1):
            for span in re.findall(r"`([^`]+)`", line):
                for option in options_in(span):
                    if option not in ours and option not in foreign and not any(
                            option.startswith(name + ".") or option.startswith(name + "=") for name in foreign):
                        faults.append(f"{page}:{number}: {option} is an option of none of the programs "
                                      f"(nor of {', '.join(FOREIGN_OPTIONS)})")
    for fault in faults:
        print(fault)
    print(f"{len(pages)} pages checked: links, anchors, verbs and options")
    return 1 if faults else 0


NAMESPACE_MARK = "MEMBENCH_DOCS_PRIVATE_USR_LOCAL"


def install_into_private_usr_local(arguments):
    """examples --build: this check again, in a mount namespace of its own, where /usr/local is an
    overlay of the real one whose changes go into DIR; there BUILD is installed as Installing says.
    Returns None inside the namespace, or the status of the check run there."""
    if os.environ.get(NAMESPACE_MARK) != "1":
        if os.geteuid() != 0:
            raise SystemExit("check_docs.py: examples --build installs into a /usr/local of its own, which takes root")
        environment = dict(os.environ, **{NAMESPACE_MARK: "1"})
        return subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable, *sys.argv],
                               env=environment).returncode
    overlay = Path(arguments.scratch) / "usr-local"
    if overlay.exists():
        shutil.rmtree(overlay)
    (overlay / "upper").mkdir(parents=True)
    (overlay / "work").mkdir()
    mounted = subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                              f"lowerdir=/usr/local,upperdir={overlay / 'upper'},workdir={overlay / 'work'}",
                              "/usr/local"], capture_output=True, text=True)
    if mounted.returncode != 0:
        raise SystemExit(f"check_docs.py: no /usr/local of its own: {mounted.stderr}")
    installed = subprocess.run([arguments.cmake, "--install", arguments.build, "--prefix", "/usr/local"],
                               capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if installed.returncode != 0:
        raise SystemExit(f"check_docs.py: installing {arguments.build} failed:\n{installed.stdout}{installed.stderr}")
    return None


def commands_of(arguments):
    """The commands of the build (its one list), or the programs known here for --prefix."""
    listed = Path(arguments.build or "") / "membench_commands.txt"
    if arguments.build and listed.exists():
        return [line.split("\t")[0] for line in listed.read_text().split("\n") if line]
    return PROGRAMS


def install(arguments):
    """The prefix to use: the one given, or BUILD installed into DIR/prefix."""
    if arguments.prefix:
        return
    if not (arguments.build and arguments.cmake):
        raise SystemExit("check_docs.py: give --prefix, or --build and --cmake")
    prefix = Path(arguments.scratch) / "prefix"
    if prefix.exists():
        shutil.rmtree(prefix)
    installed = subprocess.run([arguments.cmake, "--install", arguments.build, "--prefix", str(prefix)],
                               capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if installed.returncode != 0:
        raise SystemExit(f"check_docs.py: installing {arguments.build} failed:\n{installed.stdout}{installed.stderr}")
    arguments.prefix = str(prefix)


def print_blocks(arguments):
    """The blocks of the pages with the mark, as one bash script."""
    if arguments.mark not in NOT_RUN_REASONS:
        raise SystemExit(f"check_docs.py: {arguments.mark!r} is not a mark (one of {', '.join(sorted(NOT_RUN_REASONS))})")
    found = [block for page in arguments.pages for block in blocks_of(Path(page))
             if block.language == "sh" and block.reason == arguments.mark]
    if not found:
        raise SystemExit(f"check_docs.py: no sh block marked {arguments.mark} in {', '.join(arguments.pages)}")
    print("set -e -o pipefail")
    for block in found:
        print(f"# {block.page}:{block.line}")
        print(block.text)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    verbs = parser.add_subparsers(dest="verb", required=True)
    blocks = verbs.add_parser("blocks")
    blocks.add_argument("--mark", required=True)
    blocks.add_argument("pages", nargs="+")
    for verb in ("examples", "names"):
        options = verbs.add_parser(verb)
        options.add_argument("--prefix")
        options.add_argument("--build")
        options.add_argument("--cmake")
        options.add_argument("--scratch", required=True)
        if verb == "examples":
            options.add_argument("--launcher", required=True)
        options.add_argument("pages", nargs="+")
    arguments = parser.parse_args()
    if arguments.verb == "blocks":
        return print_blocks(arguments)
    Path(arguments.scratch).mkdir(parents=True, exist_ok=True)
    global PROGRAMS
    PROGRAMS = commands_of(arguments)
    if arguments.verb == "examples" and arguments.build and not arguments.prefix:
        status = install_into_private_usr_local(arguments)
        if status is not None:
            return status
        return run_examples(arguments)
    install(arguments)
    return run_examples(arguments) if arguments.verb == "examples" else check_names(arguments)


if __name__ == "__main__":
    sys.exit(main())
