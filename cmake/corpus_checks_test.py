#!/usr/bin/env python3
"""Runs the suite's corpus checks as a checkout without the corpus runs them, both ways.

  corpus_checks_test.py BUILD_DIR CTEST UNITTESTS

Every CTest entry that reads the corpus (its command runs with_corpus.py) is run with its
corpus folder replaced by a missing one: without CI it must be skipped (exit code 77, which its
SKIP_RETURN_CODE counts as skipped), with CI=true it must fail (exit code 1), each saying why.
Then the unit tests that require the corpus run with VESK_CORPUS_CHECK_DIR naming a missing
folder: without CI each is skipped, with CI=true each fails, naming the folder.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

# Unit tests that read the corpus, among them those of every reading form (WGSL and SPIR-V
# files, the fuzz corpus beside the shared one, the corpus tool).
UNIT_FILTER = ":".join([
    "*Corpus*",
    "TreeOrderCorpusTest.*",
    "SanitizePathsCorpusTest.*",
    "SpirvParserTypeSizeTest.CorpusModulesPassTheCheck",
])
# Unit tests that must be among those the check ends.
MUST_END = [
    "TreeOrderCorpusTest.VisitsEveryNodeOnceInTheOrderOfAClone",
    "TreeOrderCorpusTest.SpirvModulesInTheOrderOfAClone",
    "SanitizePathsCorpusTest.EveryProgramRunsCleanWithCheckingOn",
    "SpirvParserTypeSizeTest.CorpusModulesPassTheCheck",
]
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAILED: " + what)


def file_state(path):
    """The file's identity, time and size, or None when it is missing."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_mtime_ns, st.st_size)


def env_with(ci, **extra):
    env = {k: v for k, v in os.environ.items() if k != "CI"}
    if ci:
        env["CI"] = "true"
    env.update(extra)
    return env


def check_ctest_entries(build, ctest, missing, scratch):
    # CTest writes Testing/Temporary/LastTest.log where it runs, even when it only lists: run in
    # the build folder, it would replace the log of the CTest run that this entry is part of,
    # which scripts/test.sh reads for the unit tests that skipped themselves. A folder of its own
    # whose test file names the build folder lists the same entries.
    listing_dir = os.path.join(scratch, "listing")
    os.makedirs(listing_dir)
    with open(os.path.join(listing_dir, "CTestTestfile.cmake"), "w") as testfile:
        testfile.write('subdirs("%s")\n' % os.path.abspath(build).replace("\\", "/"))
    # A running CTest writes its log under another name and gives it this one when it ends.
    log = os.path.join(build, "Testing", "Temporary", "LastTest.log")
    before = file_state(log)
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=listing_dir,
                             capture_output=True, text=True, check=True)
    check(file_state(log) == before, f"listing the entries leaves {log} as it was")
    entries = 0
    for test in json.loads(listing.stdout)["tests"]:
        command = test.get("command", [])
        at = next((i for i, a in enumerate(command) if a.endswith("with_corpus.py")), None)
        if at is None:
            continue
        entries += 1
        name = test["name"]
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        check(str(props.get("SKIP_RETURN_CODE")) == "77", f"{name}: SKIP_RETURN_CODE is 77")
        hidden = command[:at + 1] + [missing] + command[at + 2:]
        skipped = subprocess.run(hidden, capture_output=True, text=True, env=env_with(False))
        check(skipped.returncode == 77 and
              f"corpus not found in {missing}: skipped" in skipped.stdout,
              f"{name} without the corpus is skipped (exit code {skipped.returncode})")
        failed = subprocess.run(hidden, capture_output=True, text=True, env=env_with(True))
        check(failed.returncode == 1 and
              f"corpus not found in {missing} (with CI=true a missing corpus is a failure)"
              in failed.stderr,
              f"{name} with CI=true and without the corpus fails (exit code {failed.returncode})")
    check(entries >= 13, f"13 CTest entries read the corpus, found {entries}")


def check_unit_tests(unittests, missing):
    args = [unittests, "--gtest_filter=" + UNIT_FILTER]
    env = {"VESK_CORPUS_CHECK_DIR": missing, "GTEST_TOTAL_SHARDS": "1", "GTEST_SHARD_INDEX": "0"}
    run = subprocess.run(args, capture_output=True, text=True, env=env_with(False, **env))
    skipped = set(re.findall(r"^\[  SKIPPED \] ([A-Za-z_][^\s,]*)", run.stdout, re.M))
    check(run.returncode == 0, f"the corpus tests without the corpus pass or skip:\n{run.stdout}")
    for name in MUST_END:
        check(name in skipped, f"{name} is skipped without the corpus")
    check(f"corpus not found in {missing}" in run.stdout, "the skips name the missing folder")
    run = subprocess.run(args, capture_output=True, text=True, env=env_with(True, **env))
    failed = set(re.findall(r"^\[  FAILED  \] ([A-Za-z_][^\s,]*)", run.stdout, re.M))
    check(run.returncode != 0, "with CI=true the corpus tests without the corpus fail")
    check(not re.search(r"^\[  SKIPPED \] ", run.stdout, re.M), "with CI=true none is skipped")
    for name in sorted(skipped):
        check(name in failed, f"{name} fails with CI=true and without the corpus")
    check(f"corpus not found in {missing} (with CI=true a missing corpus is a failure)"
          in run.stdout, "the failures name the missing folder")
    print(f"{len(skipped)} unit tests skip without the corpus and fail with CI=true")


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build, ctest, unittests = sys.argv[1:]
    with tempfile.TemporaryDirectory() as scratch:
        missing = os.path.join(scratch, "no-corpus")
        check_ctest_entries(build, ctest, missing, scratch)
        check_unit_tests(unittests, missing)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
