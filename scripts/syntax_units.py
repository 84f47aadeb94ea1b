"""Runs the syntax-only compilations of scripts/check-sources.

Reads the build's compile_commands.json and compiles, with -fsyntax-only,
every project source alone and then, per library of src/, one unit that
includes all of that library's sources. Prints each failure and exits 1 on any.
Nothing is built first: the "x.moc" files that sources include are made here
with moc, into a scratch folder.
"""
import atexit
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

build, jobs = sys.argv[1], int(sys.argv[2])
root = os.getcwd()
entries = json.load(open(os.path.join(build, "compile_commands.json")))


def own(path):
    relative = os.path.relpath(path, root)
    return relative.split(os.sep)[0] in ("src", "tests", "bench") and "_autogen" not in path


MOC = "/usr/lib/qt6/libexec/moc"
scratch = tempfile.mkdtemp(prefix="cvn-syntax-")
atexit.register(shutil.rmtree, scratch, True)


def flags(entry):
    return [w for w in shlex.split(entry["command"]) if w.startswith(("-I", "-D"))]


def make_moc(entry):
    source = entry["file"]
    included = re.findall(r'^#include "([^"/]+)\.moc"', open(source).read(), re.M)
    for stem in included:
        subprocess.run([MOC, *flags(entry), source, "-o", os.path.join(scratch, stem + ".moc")], check=True)


def syntax_command(entry, source):
    words = shlex.split(entry["command"])
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c"):
            skip = True
            continue
        out.append(word)
    compiler, arguments = out[0], out[1:]
    return [compiler, "-I" + scratch, *arguments, "-fsyntax-only", source]


def run(job):
    name, entry, source = job
    done = subprocess.run(syntax_command(entry, source), cwd=entry["directory"],
                          capture_output=True, text=True)
    return name, done.returncode, done.stderr


jobs_list = [(os.path.relpath(e["file"], root), e, e["file"]) for e in entries if own(e["file"])]

# One unit per library of src/: the objects' folder names the target.
by_target = {}
for entry in entries:
    if not own(entry["file"]) or not entry["file"].startswith(os.path.join(root, "src") + os.sep):
        continue
    target = re.search(r"CMakeFiles/([^/ ]+)\.dir/", entry["command"]).group(1)
    by_target.setdefault(target, []).append(entry)
for target, members in sorted(by_target.items()):
    unit = os.path.join(scratch, target + "_all.cpp")
    with open(unit, "w") as f:
        for member in sorted(m["file"] for m in members):
            f.write('#include "%s"\n' % member)
    jobs_list.append(("all of " + target, members[0], unit))

with ThreadPoolExecutor(max_workers=jobs) as pool:
    list(pool.map(make_moc, [e for e in entries if own(e["file"])]))

failed = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for name, code, errors in pool.map(run, jobs_list):
        if code != 0:
            failed += 1
            print("FAILED: %s\n%s" % (name, errors))
print("syntax check: %d units, %d failed" % (len(jobs_list), failed))
sys.exit(1 if failed else 0)
