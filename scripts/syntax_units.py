"""Runs the syntax-only compilations of scripts/check-sources.

Reads the build's compile_commands.json and compiles, with -fsyntax-only,
every project source alone and then, per library of src/, one unit that
includes all of that library's sources. Prints each failure and exits 1 on any.
Nothing is built first: the "x.moc" files that sources include are made here
with moc. Every compilation goes through the build's compiler launcher, so a
unit that passed before, in this clone or another, is answered by the cache;
the generated files live in the build folder and name the sources relative to
it, which keeps their text the same from clone to clone.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

build, jobs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
root = os.getcwd()
entries = json.load(open(os.path.join(build, "compile_commands.json")))


def own(path):
    relative = os.path.relpath(path, root)
    return relative.split(os.sep)[0] in ("src", "tests", "bench") and "_autogen" not in path


def launcher():
    for line in open(os.path.join(build, "CMakeCache.txt")):
        if line.startswith("CVN_CXX_LAUNCHER:"):
            value = line.split("=", 1)[1].strip()
            return value.split(";") if value else []
    return []


MOC = "/usr/lib/qt6/libexec/moc"
LAUNCHER = launcher()
generated = os.path.join(build, "syntax-units")
os.makedirs(generated, exist_ok=True)


def flags(entry):
    return [w for w in shlex.split(entry["command"]) if w.startswith(("-I", "-D"))]


def make_moc(entry):
    source = entry["file"]
    included = re.findall(r'^#include "([^"/]+)\.moc"', open(source).read(), re.M)
    for stem in included:
        subprocess.run([MOC, *flags(entry), source, "-o", os.path.join(generated, stem + ".moc")], check=True)


def syntax_command(entry, source, extra):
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
    return [*LAUNCHER, compiler, "-I" + generated, *arguments, *extra, "-fsyntax-only", source]


def run(job):
    name, entry, source, extra = job
    done = subprocess.run(syntax_command(entry, source, extra), cwd=entry["directory"],
                          capture_output=True, text=True)
    return name, done.returncode, done.stderr


def write_if_changed(path, text):
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as f:
            f.write(text)


# One unit per library of src/: the objects' folder names the target. A file's
# own definitions (the path macros) join the unit's command.
by_target = {}
for entry in entries:
    if not own(entry["file"]) or not entry["file"].startswith(os.path.join(root, "src") + os.sep):
        continue
    target = re.search(r"CMakeFiles/([^/ ]+)\.dir/", entry["command"]).group(1)
    by_target.setdefault(target, []).append(entry)
library_jobs = []
for target, members in sorted(by_target.items()):
    unit = os.path.join(generated, target + "_all.cpp")
    write_if_changed(unit, "".join('#include "%s"\n' % os.path.relpath(m, generated)
                                   for m in sorted(m["file"] for m in members)))
    first = flags(members[0])
    extra = sorted({w for m in members for w in flags(m) if w.startswith("-D") and w not in first})
    library_jobs.append(("all of " + target, members[0], unit, extra))

# The longest units first, so that two cores do not end on one of them.
single_jobs = sorted(((os.path.relpath(e["file"], root), e, e["file"], []) for e in entries if own(e["file"])),
                     key=lambda job: -os.path.getsize(job[2]))
jobs_list = library_jobs + single_jobs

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
