#!/usr/bin/python3
"""Builds the Debian package from a built build folder and checks what it holds.

    package_test.py BUILD_DIR VERSION WITH_DESKTOP(0|1)

The package goes to a scratch folder; the build folder keeps no package.
"""
import os
import re
import subprocess
import sys
import tempfile
import time


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


WANTS_LINK = "/etc/systemd/user/default.target.wants/stowline-scheduler.service"


def dpkg(*args):
    """dpkg, waiting while another dpkg holds its lock."""
    for _ in range(60):
        done = subprocess.run(["dpkg"] + list(args), capture_output=True, text=True)
        if done.returncode == 0 or "lock" not in done.stderr:
            return done
        time.sleep(2)
    return done


def check_installation(deb, check):
    """Installs the package and purges it again: the scheduler's user unit is
    enabled for every user in between, and no longer after. Needs root and a
    machine where Stowline is not installed already."""
    installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "stowline"], capture_output=True, text=True)
    if os.geteuid() != 0 or "installed" in installed.stdout.split():
        print("installation not checked: needs root and no installed stowline")
        return
    done = dpkg("-i", deb)
    try:
        check(done.returncode == 0, "dpkg -i: " + done.stdout + done.stderr)
        check(os.path.realpath(WANTS_LINK) == "/usr/lib/systemd/user/stowline-scheduler.service",
              "after installation %s -> %s" % (WANTS_LINK, os.path.realpath(WANTS_LINK)))
    finally:
        done = dpkg("--purge", "stowline")
    check(done.returncode == 0, "dpkg --purge: " + done.stdout + done.stderr)
    check(not os.path.lexists(WANTS_LINK), "after purge %s is still there" % WANTS_LINK)
    check(not os.path.lexists("/etc/systemd/user/stowline-scheduler.service"), "a mask is left after purge")


def main():
    build, version, with_desktop = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    with tempfile.TemporaryDirectory(prefix="stowline-package-") as scratch:
        run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", scratch)
        debs = [name for name in os.listdir(scratch) if name.endswith(".deb")]
        if debs != ["stowline_%s_amd64.deb" % version]:
            print("packages made: %s" % debs)
            return 1
        deb = os.path.join(scratch, debs[0])

        # Path -> (mode, owner) of every entry, without the leading ".".
        entries = {}
        for line in run("dpkg-deb", "-c", deb).splitlines():
            fields = line.split(None, 5)
            path = fields[5].split(" -> ")[0].lstrip(".")
            entries[path.rstrip("/") or "/"] = (fields[0], fields[1])
        programs = ["SLArchive", "SLService", "slctl"] + (["Stowline"] if with_desktop else [])
        for program in programs:
            mode, owner = entries.get("/usr/bin/" + program, ("missing", ""))
            check(mode == "-rwxr-xr-x" and owner == "root/root", "/usr/bin/%s: %s %s" % (program, mode, owner))
        unit = "/usr/lib/systemd/user/stowline-scheduler.service"
        pages = ["/usr/share/man/man1/%s.1.gz" % program for program in programs]
        for path in [unit, "/usr/share/doc/stowline/copyright", "/usr/share/doc/stowline/changelog.gz",
                     "/usr/share/bash-completion/completions/slctl"] + pages:
            check(entries.get(path, ("missing",))[0] == "-rw-r--r--", "%s: %s" % (path, entries.get(path)))
        for path in entries:
            check(path == "/" or path == "/usr" or path.startswith("/usr/"), "outside /usr: " + path)
            check(not path.startswith("/usr/local"), "in /usr/local: " + path)

        root = os.path.join(scratch, "root")
        run("dpkg-deb", "-x", deb, root)
        with open(root + unit) as f:
            exec_start = [line for line in f.read().splitlines() if line.startswith("ExecStart=")]
        check(exec_start == ["ExecStart=/usr/bin/SLService service"], "unit: %s" % exec_start)
        # The programs were staged by the install rules, not copied from
        # elsewhere: the one from the package runs.
        usage = subprocess.run([root + "/usr/bin/slctl", "--help"], capture_output=True, text=True)
        check(usage.returncode == 0 and "Usage: slctl" in usage.stdout, "slctl --help: %r" % (usage,))

        fields = {}
        for name in ["Package", "Version", "Architecture", "Maintainer", "Section", "Homepage", "Depends",
                     "Description"]:
            fields[name] = run("dpkg-deb", "-f", deb, name).strip()
        check(fields["Package"] == "stowline", "Package: " + fields["Package"])
        check(fields["Version"] == version, "Version: " + fields["Version"])
        check(fields["Architecture"] == "amd64", "Architecture: " + fields["Architecture"])
        check(re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>@\s]+>", fields["Maintainer"]), "Maintainer: " + fields["Maintainer"])
        check(fields["Section"] == "utils", "Section: " + fields["Section"])
        check(fields["Homepage"].startswith("https://"), "Homepage: " + fields["Homepage"])
        # Found by dpkg-shlibdeps from the programs' libraries.
        depends = fields["Depends"]
        for library in ["libc6", "libcurl4", "libssl3", "zlib1g", r"libjsonparser[\w.]*", "libsystemd0"]:
            check(re.search(r"(^|, )%s( |,|$)" % library, depends), "Depends lacks %s: %s" % (library, depends))
        check("\n" in fields["Description"], "no long description: " + fields["Description"])
        recommends = run("dpkg-deb", "-f", deb, "Recommends").strip()
        check(re.search(r"(^|, )rclone( |,|$)", recommends), "Recommends lacks rclone: " + recommends)
        check(re.search(r"(^|, )init-system-helpers ", depends), "Depends lacks init-system-helpers: " + depends)

        control = os.path.join(scratch, "control")
        run("dpkg-deb", "-e", deb, control)
        for script in ["postinst", "postrm"]:
            path = os.path.join(control, script)
            check(os.path.exists(path) and os.stat(path).st_mode & 0o777 == 0o755, "no executable " + script)
        check_installation(deb, check)

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
