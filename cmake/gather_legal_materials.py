#!/usr/bin/env python3
"""Gathers the legal files of what the program runs on.

The run-time closure is every shared library that `ldd` finds for the program
and for the Qt plugins it may load, plus the extra files named (headers
compiled in, shipped fonts). Each file is mapped to its Debian package with
`dpkg -S`, and each package to its source package. Written under --output:

  THIRD_PARTY_NOTICES.txt   one section per source package: version, binary
                            packages, files, each copyright file, then each
                            common licence text those files name, once
  SOURCE_ACCESS.txt         the source packages and where to get them
  licenses/qt-license-texts/LGPL-3.0-only.txt, GPL-3.0-only.txt

A file that no package ships, or a package without a copyright file, fails
the build: nothing may ship without its notice. The closure is kept in
--stamp; while it is unchanged the files are left as they are, so a relink
costs one `ldd` per file.
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
from collections import OrderedDict

COMMON_LICENSES = "/usr/share/common-licenses"
LICENSE_REFERENCE = re.compile(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9][A-Za-z0-9.+_-]*)")
QT_LICENSE_COPIES = {"LGPL-3.0-only.txt": "LGPL-3", "GPL-3.0-only.txt": "GPL-3"}
RULE = "=" * 78


def fail(message):
    sys.stderr.write("gather_legal_materials: " + message + "\n")
    sys.exit(1)


def shared_libraries(path):
    """The libraries `ldd` resolves for one file; a missing one fails."""
    run = subprocess.run(["ldd", path], capture_output=True, text=True,
                         env=dict(os.environ, LC_ALL="C"))
    if run.returncode != 0:
        fail("ldd failed for %s: %s" % (path, run.stderr.strip()))
    found = []
    for line in run.stdout.splitlines():
        line = line.strip()
        if "=> not found" in line:
            fail("%s needs %s, which is not installed" % (path, line.split()[0]))
        match = re.search(r"=>\s+(/\S+)", line) or re.match(r"(/\S+)\s+\(0x", line)
        if match:
            found.append(os.path.normpath(match.group(1)))
    return found


def closure(program, plugins, extras, own_prefixes):
    files = [program] + plugins
    libraries = set()
    for path in files:
        libraries.update(shared_libraries(path))
    ours = tuple(os.path.realpath(prefix) + os.sep for prefix in own_prefixes)
    # The program's own libraries (the test build's shared layers) have no package.
    outside = {lib for lib in libraries if not os.path.realpath(lib).startswith(ours)}
    return sorted(outside | set(plugins) | set(extras))


def path_variants(path):
    """The names dpkg may know a file by on a merged /usr."""
    variants = [path, os.path.realpath(path)]
    for name in list(variants):
        if name.startswith("/usr/lib/") or name.startswith("/usr/bin/"):
            variants.append(name[len("/usr"):])
        elif name.startswith("/lib/") or name.startswith("/lib64/") or name.startswith("/bin/"):
            variants.append("/usr" + name)
    return list(OrderedDict.fromkeys(variants))


def owners(files):
    """Maps each file to its binary package, asking dpkg once per round."""
    owner = {}
    pending = {path: path_variants(path) for path in files}
    while pending:
        asked = {variants[0]: path for path, variants in pending.items()}
        run = subprocess.run(["dpkg", "-S"] + sorted(asked), capture_output=True, text=True,
                             env=dict(os.environ, LC_ALL="C"))
        for line in run.stdout.splitlines():
            # "diversion by pkg from: /path" and "… to: …" name no owner.
            if line.startswith(("diversion by ", "local diversion ")):
                continue
            packages, _, name = line.partition(": ")
            if name in asked:
                # "libfoo1:amd64, libfoo1:i386" names one package twice.
                owner[asked[name]] = packages.split(",")[0].strip().split(":")[0]
        still = {}
        for name, path in asked.items():
            if path in owner:
                continue
            rest = pending[path][1:]
            if not rest:
                fail("no Debian package ships %s, so its licence notice is unknown" % path)
            still[path] = rest
        pending = still
    return owner


def package_details(packages):
    fields = "${Package}\t${Version}\t${source:Package}\t${source:Version}\n"
    run = subprocess.run(["dpkg-query", "-W", "-f=" + fields] + sorted(packages),
                         capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    details = {}
    for line in run.stdout.splitlines():
        name, version, source, source_version = line.split("\t")
        details[name] = (version, source, source_version)
    missing = set(packages) - set(details)
    if missing:
        fail("dpkg-query does not know " + ", ".join(sorted(missing)))
    return details


def read_text(path):
    with open(path, "rb") as handle:
        return handle.read().decode("utf-8", errors="replace")


def named_licenses(text):
    names = set()
    for match in LICENSE_REFERENCE.finditer(text):
        name = match.group(1).rstrip(".,;:)'\"")
        if os.path.isfile(os.path.join(COMMON_LICENSES, name)):
            names.add(name)
    return names


def notices(files, owner, details, program_name):
    sources = OrderedDict()
    for path in files:
        package = owner[path]
        version, source, source_version = details[package]
        entry = sources.setdefault(source, {"version": source_version, "packages": {}, "files": []})
        entry["packages"][package] = version
        entry["files"].append(path)

    out = [
        "Third-party notices for %s" % program_name,
        "",
        "%s runs on the open-source components below, as this build found them on" % program_name,
        "Debian: every library it or its Qt plugins load, the headers compiled into",
        "it and the fonts it ships. Each section names a Debian source package with",
        "its version, the files taken from it and its copyright notices. The licence",
        "texts those notices name follow the last section.",
        "",
    ]
    all_licenses = set()
    summary = []
    for source in sorted(sources):
        entry = sources[source]
        summary.append("  %s %s" % (source, entry["version"]))
    out += ["Source packages:"] + summary + [""]
    for source in sorted(sources):
        entry = sources[source]
        out += [RULE, "%s %s" % (source, entry["version"]), RULE, ""]
        out.append("Binary packages: " + ", ".join(
            "%s %s" % (name, version) for name, version in sorted(entry["packages"].items())))
        out.append("Files:")
        out += ["  " + path for path in sorted(entry["files"])]
        seen_texts = set()
        licenses = set()
        for package in sorted(entry["packages"]):
            copyright_file = "/usr/share/doc/%s/copyright" % package
            if not os.path.isfile(copyright_file):
                fail("package %s has no copyright file (%s)" % (package, copyright_file))
            text = read_text(copyright_file)
            licenses |= named_licenses(text)
            digest = hashlib.sha256(text.encode("utf-8")).hexdigest()
            if digest in seen_texts:
                continue
            seen_texts.add(digest)
            out += ["", "--- %s ---" % copyright_file, "", text.rstrip("\n")]
        if licenses:
            out += ["", "Licence texts named: " + ", ".join(sorted(licenses)) + " (below)"]
        all_licenses |= licenses
        out.append("")
    for name in sorted(all_licenses):
        path = os.path.join(COMMON_LICENSES, name)
        out += [RULE, "Licence text: %s" % path, RULE, "", read_text(path).rstrip("\n"), ""]
    return "\n".join(out) + "\n", sources


def source_access(sources, program_name):
    out = [
        "Source access for %s" % program_name,
        "",
        "The open-source components of this build come from the Debian source",
        "packages below, at these versions. The complete corresponding source of",
        "each is published by Debian and can be fetched with",
        "",
        "  apt-get source NAME=VERSION",
        "",
        "or downloaded from https://snapshot.debian.org/package/NAME/VERSION/",
        "(a \":\" in a version is written \"%3a\" there).",
        "",
    ]
    for source in sorted(sources):
        out.append("  %s %s" % (source, sources[source]["version"]))
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    data = text.encode("utf-8")
    if os.path.isfile(path):
        with open(path, "rb") as handle:
            if handle.read() == data:
                os.utime(path)
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".part"
    with open(temporary, "wb") as handle:
        handle.write(data)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", default="Corvane")
    parser.add_argument("--plugins", default="", help="the Qt plugin folder")
    parser.add_argument("--plugin-kinds", default="", help="its subfolders the program may load, ';'-separated")
    parser.add_argument("--extra", action="append", default=[], help="a further shipped or compiled-in file")
    parser.add_argument("--own", action="append", default=[], help="a folder of the program's own libraries")
    parser.add_argument("--output", required=True)
    parser.add_argument("--stamp", required=True)
    args = parser.parse_args()

    plugins = []
    for kind in filter(None, args.plugin_kinds.split(";")):
        folder = os.path.join(args.plugins, kind)
        if os.path.isdir(folder):
            plugins += [os.path.join(folder, name) for name in sorted(os.listdir(folder)) if name.endswith(".so")]
    for extra in args.extra:
        if not os.path.isfile(extra):
            fail("the shipped file %s is missing" % extra)
    files = closure(args.program, plugins, args.extra, args.own)

    outputs = ["THIRD_PARTY_NOTICES.txt", "SOURCE_ACCESS.txt"] + [
        os.path.join("licenses", "qt-license-texts", name) for name in QT_LICENSE_COPIES]
    # A package upgrade changes its files' sizes or times, not their names.
    key = "".join("%s %d %d\n" % (path, os.stat(path).st_size, os.stat(path).st_mtime_ns) for path in files)
    if os.path.isfile(args.stamp) and read_text(args.stamp) == key and all(
            os.path.isfile(os.path.join(args.output, name)) for name in outputs):
        for name in outputs:
            os.utime(os.path.join(args.output, name))
        os.utime(args.stamp)
        return

    owner = owners(files)
    details = package_details(set(owner.values()))
    text, sources = notices(files, owner, details, args.name)
    write_if_changed(os.path.join(args.output, "THIRD_PARTY_NOTICES.txt"), text)
    write_if_changed(os.path.join(args.output, "SOURCE_ACCESS.txt"), source_access(sources, args.name))
    for name, license_name in QT_LICENSE_COPIES.items():
        write_if_changed(os.path.join(args.output, "licenses", "qt-license-texts", name),
                         read_text(os.path.join(COMMON_LICENSES, license_name)))
    write_if_changed(args.stamp, key)


if __name__ == "__main__":
    main()
