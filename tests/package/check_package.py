#!/usr/bin/python3
"""Checks of the Debian package as dpkg and lintian see it.

  check_package.py contents DEB VERSION   the files, their owners and modes, the control fields
  check_package.py lintian DEB            lintian's verdict: no error (warnings are printed)
"""
import io
import re
import subprocess
import sys
import tarfile
import zipfile

EXPECTED_FILES = {
    "./usr/bin/tarnivex": "-rwxr-xr-x",
    "./usr/share/tarnivex/tarnivex.oxt": "-rw-r--r--",
    "./usr/share/man/man1/tarnivex.1.gz": "-rw-r--r--",
    "./usr/share/man/ja/man1/tarnivex.1.gz": "-rw-r--r--",
    "./usr/share/doc/tarnivex/guide-ja.html": "-rw-r--r--",

    "./usr/share/doc/tarnivex/copyright": "-rw-r--r--",
    "./usr/share/doc/tarnivex/README": "-rw-r--r--",
    "./usr/share/doc/tarnivex/changelog.gz": "-rw-r--r--",
    "./usr/share/lintian/overrides/tarnivex": "-rw-r--r--",
}
# What the program needs at run time; a build-only package has no place here.
REQUIRED_DEPENDS = ["libreoffice-calc | libreoffice-calc-nogui", "libqt6widgets6", "libcurl4", "fonts-noto-cjk"]


def run(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout


def contents(deb, version):
    failures = []
    files = {}
    for line in run("dpkg-deb", "--contents", deb).splitlines():
        print(line)
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        if owner != "root/root":
            failures.append("%s is owned by %s" % (path, owner))
        if mode.startswith("d"):
            if mode != "drwxr-xr-x":
                failures.append("directory %s has mode %s" % (path, mode))
        else:
            files[path] = mode
    for path, mode in EXPECTED_FILES.items():
        if path not in files:
            failures.append("missing: " + path)
        elif files[path] != mode:
            failures.append("%s has mode %s, not %s" % (path, files[path], mode))
    failures += ["unexpected: " + p for p in sorted(set(files) - set(EXPECTED_FILES))]

    fields = dict(re.findall(r"^(\S+): (.*)$", run("dpkg-deb", "--field", deb), re.M))
    print("\n".join("%s: %s" % kv for kv in fields.items() if kv[0] != "Description"))
    for name, want in (("Package", "tarnivex"), ("Version", version), ("Architecture", "amd64")):
        if fields.get(name) != want:
            failures.append("%s is %r, not %r" % (name, fields.get(name), want))
    depends = [d.strip() for d in fields.get("Depends", "").split(",")]
    for want in REQUIRED_DEPENDS:
        if not any(d == want or d.startswith(want + " (") for d in depends):
            failures.append("Depends lacks %s: %s" % (want, fields.get("Depends")))
    failures += ["Depends names a build package: " + d for d in depends if re.search(r"-dev\b", d)]
    failures += extension_descriptions(deb)
    return failures


def extension_descriptions(deb):
    """The extension manager shows a Japanese user the Japanese description: description.xml
    names a file for lang ja, and the extension holds it, in Japanese."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        oxt = t.extractfile("./usr/share/tarnivex/tarnivex.oxt").read()
    failures = []
    with zipfile.ZipFile(io.BytesIO(oxt)) as z:
        names = set(z.namelist())
        description = z.read("description.xml").decode("utf-8")
        for lang in ("en", "ja"):
            found = re.search(r'<src lang="%s" xlink:href="([^"]+)"' % lang, description)
            if not found:
                failures.append("the extension's description.xml names no %s description" % lang)
            elif found.group(1) not in names:
                failures.append("the extension lacks its %s description %s" % (lang, found.group(1)))
            elif lang == "ja" and not re.search(r"[\u3040-\u30ff]", z.read(found.group(1)).decode("utf-8")):
                failures.append("the extension's Japanese description is not Japanese")
    return failures


def lintian(deb):
    result = subprocess.run(["lintian", "--tag-display-limit", "0", "--show-overrides", deb],
                            stdout=subprocess.PIPE, text=True)
    print(result.stdout or "lintian: no tags")
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    if result.returncode not in (0, 2) and not errors:  # 2: tags of error severity were emitted
        return ["lintian failed (%d)" % result.returncode]
    return errors


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "contents":
        problems = contents(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "lintian":
        problems = lintian(sys.argv[2])
    else:
        sys.exit(__doc__)
    for p in problems:
        print("FAIL: " + p)
    sys.exit(1 if problems else 0)
