"""The installed tree: `cmake --install` of the build with prefix /usr into a scratch folder
(DESTDIR), one component after the other and all at once, checked as the packages will be:

- the files each component installs equal the table below (links with their targets, modes);
- every ELF file has RUNPATH $ORIGIN and nothing else (no RPATH, no build folder), and ldd
  finds every library it needs;
- bin/ombrel-portinfo and bin/ombrel-simshot run through their links and load the camera
  libraries from the folder the links point into; the program starts through its link and
  takes that folder as its own; the INDI driver answers indi_getprop under indiserver;
- desktop-file-validate, appstreamcli validate --no-net and xmllint pass on the staged files.

The checks are then run again on copies of the tree with a fault put in (a library missing, a
program still carrying the build's RUNPATH), and each fault must be caught.

    install_test.py <build folder> <multiarch> <project version> <with indi: 0|1>"""
import os
import shutil
import subprocess
import sys
import tempfile

BUILD, ARCH, VERSION, WITH_INDI = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
ID = "io.github.ombrel.Ombrel"
PRIVATE = f"usr/lib/{ARCH}/ombrel" if ARCH else "usr/lib/ombrel"
TO_PRIVATE = os.path.relpath(PRIVATE, "usr/bin")

# (component, path under DESTDIR, kind): "exe" and "lib" are ELF files (0755 and 0644),
# "data" other files (0644), "link" a relative symlink from bin/ into the private folder.
EXPECTED = [
    ("common", f"{PRIVATE}/libportio.so", "lib"),
    ("common", f"{PRIVATE}/libcamlib1.so", "lib"),
    ("common", f"{PRIVATE}/libcamlib2.so", "lib"),
    ("common", f"{PRIVATE}/libcamlib3.so", "lib"),
    ("common", f"{PRIVATE}/librotor.so", "lib"),
    ("common", f"{PRIVATE}/ombrel-portinfo", "exe"),
    ("common", f"{PRIVATE}/ombrel-simshot", "exe"),
    ("common", "usr/bin/ombrel-portinfo", "link"),
    ("common", "usr/bin/ombrel-simshot", "link"),
    ("common", "usr/share/man/man1/ombrel-portinfo.1.gz", "data"),
    ("common", "usr/share/man/man1/ombrel-simshot.1.gz", "data"),
    ("common", "usr/lib/modules-load.d/ombrel.conf", "data"),
    ("program", f"{PRIVATE}/ombrel", "exe"),
    ("program", "usr/bin/ombrel", "link"),
    ("program", "usr/share/man/man1/ombrel.1.gz", "data"),
    ("program", f"usr/share/applications/{ID}.desktop", "data"),
    ("program", f"usr/share/icons/hicolor/scalable/apps/{ID}.svg", "data"),
    ("program", f"usr/share/icons/hicolor/48x48/apps/{ID}.png", "data"),
    ("program", f"usr/share/icons/hicolor/256x256/apps/{ID}.png", "data"),
    ("program", f"usr/share/metainfo/{ID}.metainfo.xml", "data"),
    ("indi", f"{PRIVATE}/indi_ombrel_ccd", "exe"),
    ("indi", "usr/bin/indi_ombrel_ccd", "link"),
    ("indi", "usr/share/indi/indi_ombrel.xml", "data"),
    ("indi", "usr/share/man/man1/indi_ombrel_ccd.1.gz", "data"),
]
if not WITH_INDI:
    EXPECTED = [e for e in EXPECTED if e[0] != "indi"]
COMPONENTS = sorted({c for c, _, _ in EXPECTED})
MODES = {"exe": 0o755, "lib": 0o644, "data": 0o644}


def install(root, component=None):
    command = [os.environ.get("CMAKE", "cmake"), "--install", BUILD, "--prefix", "/usr"]
    if component:
        command += ["--component", component]
    run = subprocess.run(command, env=dict(os.environ, DESTDIR=root), capture_output=True,
                         text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{run.stdout}{run.stderr}")


def tree(root):
    """Every file and link under root, as paths relative to it."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def search_paths(path):
    """The RPATH and RUNPATH entries of an ELF file, as readelf shows them."""
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                         check=True).stdout
    paths = {"RPATH": [], "RUNPATH": []}
    for line in out.splitlines():
        for kind in paths:
            if f"({kind})" in line:
                paths[kind].append(line.split("[", 1)[1].rsplit("]", 1)[0])
    return paths


def check_files(root, expected):
    problems = []
    found = tree(root)
    wanted = {path for _, path, _ in expected}
    problems += [f"missing from the install: {p}" for p in sorted(wanted - found)]
    problems += [f"installed but not expected: {p}" for p in sorted(found - wanted)]
    for _, path, kind in expected:
        full = os.path.join(root, path)
        if not os.path.lexists(full):
            continue
        if kind == "link":
            target = os.readlink(full) if os.path.islink(full) else None
            want = f"{TO_PRIVATE}/{os.path.basename(path)}"
            if target != want:
                problems.append(f"{path}: a link to {want} expected, found {target or 'a file'}")
            continue
        mode = os.stat(full).st_mode & 0o7777
        if os.path.islink(full) or mode != MODES[kind]:
            problems.append(f"{path}: mode {mode:o}, {MODES[kind]:o} expected")
        if (kind in ("exe", "lib")) != is_elf(full):
            problems.append(f"{path}: {'not ' if kind in ('exe', 'lib') else ''}an ELF file")
    return problems


def check_elves(root):
    problems = []
    for path in sorted(tree(root)):
        full = os.path.join(root, path)
        if os.path.islink(full) or not is_elf(full):
            continue
        paths = search_paths(full)
        if paths["RPATH"] or paths["RUNPATH"] != ["$ORIGIN"]:
            problems.append(f"{path}: RPATH {paths['RPATH']}, RUNPATH {paths['RUNPATH']}; "
                            "only RUNPATH $ORIGIN expected")
        ldd = subprocess.run(["ldd", full], capture_output=True, text=True)
        missing = [line.strip() for line in ldd.stdout.splitlines() if "not found" in line]
        if missing:
            problems.append(f"{path}: libraries not found: {', '.join(missing)}")
    return problems


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("OMBREL_") and k not in ("LD_LIBRARY_PATH", "XDG_CONFIG_HOME")}
    env.update(extra)
    return env


def check_tools(root, scratch):
    """The tools through their links, started from a folder of their own (not the library
    folder), with nothing in the environment pointing at the libraries."""
    problems = []
    work = tempfile.mkdtemp(dir=scratch)
    portinfo = subprocess.run([os.path.join(root, "usr/bin/ombrel-portinfo")], cwd=work,
                              env=clean_env(), capture_output=True, text=True, timeout=60)
    if portinfo.returncode != 0 or not portinfo.stdout.startswith("Port backend: none\n"):
        problems.append(f"bin/ombrel-portinfo: status {portinfo.returncode}, printed "
                        f"{portinfo.stdout!r} {portinfo.stderr!r}")
    simshot = subprocess.run([os.path.join(root, "usr/bin/ombrel-simshot"), "frames"], cwd=work,
                             env=clean_env(), capture_output=True, text=True, timeout=120)
    frames = sorted(f for f in os.listdir(os.path.join(work, "frames")) if f.endswith(".fts")) \
        if os.path.isdir(os.path.join(work, "frames")) else []
    if simshot.returncode != 0 or frames != ["sim-hx516.fts", "sim-mx516.fts", "sim-sxl8.fts"]:
        problems.append(f"bin/ombrel-simshot: status {simshot.returncode}, frames {frames}, "
                        f"printed {simshot.stdout!r} {simshot.stderr!r}")
    return problems


def check_program(root, scratch):
    """The program through its link, offscreen, for a few seconds: it starts, and on its first
    start takes the folder the link points into as its own (that folder is writable here, so
    the first-run folders are that folder, as for a program run from its build)."""
    home = tempfile.mkdtemp(dir=scratch)
    env = clean_env(QT_QPA_PLATFORM="offscreen", HOME=home,
                    XDG_CONFIG_HOME=os.path.join(home, "config"),
                    XDG_DATA_HOME=os.path.join(home, "data"), OMBREL_PORT="simulator")
    program = subprocess.Popen([os.path.join(root, "usr/bin/ombrel")], cwd=home, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        out, _ = program.communicate(timeout=5)
        return [f"bin/ombrel ended at once with status {program.returncode}: {out[-2000:]}"]
    except subprocess.TimeoutExpired:
        program.kill()
        program.communicate()
    settings = os.path.join(home, "config/Ombrel/Ombrel.ini")
    if not os.path.exists(settings):
        return [f"bin/ombrel wrote no settings file {settings}"]
    with open(settings) as f:
        lines = [line.strip() for line in f]
    own = os.path.join(os.path.realpath(root), PRIVATE) + "/"
    if f"SaveFiles={own}" not in lines:
        return [f"bin/ombrel did not take {own} as its folder: "
                f"{[line for line in lines if 'Files=' in line]}"]
    return []


def check_driver(root, scratch):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "indi"))
    from driver_e2e import Server  # the indiserver helper of the driver's own tests

    home = tempfile.mkdtemp(dir=scratch)
    try:
        server = Server(os.path.join(root, "usr/bin/indi_ombrel_ccd"), home)
    except Exception as error:  # noqa: BLE001 - any failure to start is the finding
        return [f"bin/indi_ombrel_ccd under indiserver: {error}"]
    try:
        problems = []
        connect = server.getprop("CONNECTION.CONNECT")
        if connect != "Off":
            problems.append(f"indi_getprop CONNECTION.CONNECT answered {connect!r}")
        version = server.getprop("DRIVER_INFO.DRIVER_VERSION")
        if version != VERSION:
            problems.append(f"indi_getprop DRIVER_INFO.DRIVER_VERSION answered {version!r}")
        server.setprop("OMBREL_SIMULATED.ON=On")
        server.setprop("CONNECTION.CONNECT=On")
        if not server.eval_true('"Ombrel CCD.CONNECTION.CONNECT"==1', 20):
            problems.append("the driver did not connect to the simulated camera")
        return problems
    finally:
        server.stop()


def check_metadata(root):
    problems = []
    checks = [
        ["desktop-file-validate", f"usr/share/applications/{ID}.desktop"],
        ["appstreamcli", "validate", "--no-net", f"usr/share/metainfo/{ID}.metainfo.xml"],
        ["xmllint", "--noout", f"usr/share/metainfo/{ID}.metainfo.xml"],
    ]
    if WITH_INDI:
        checks.append(["xmllint", "--noout", "usr/share/indi/indi_ombrel.xml"])
    for command in checks:
        run = subprocess.run(command[:-1] + [os.path.join(root, command[-1])],
                             capture_output=True, text=True)
        # desktop-file-validate says nothing when all is well, hints included.
        quiet = command[0] != "desktop-file-validate" or not (run.stdout + run.stderr).strip()
        if run.returncode != 0 or not quiet:
            problems.append(f"{' '.join(command)}: status {run.returncode}\n"
                            f"{run.stdout}{run.stderr}")
    if WITH_INDI:
        with open(os.path.join(root, "usr/share/indi/indi_ombrel.xml")) as f:
            if f"<version>{VERSION}</version>" not in f.read():
                problems.append(f"usr/share/indi/indi_ombrel.xml does not give version {VERSION}")
    return problems


def check_all(root, scratch, expected):
    return check_files(root, expected) + check_elves(root) + check_tools(root, scratch)


# Faults the checks must catch, each put into a copy of the installed tree.
def remove(path):
    def fault(root):
        os.remove(os.path.join(root, path))
    return fault


def build_runpath(program):
    """The program as it lies in the build, with the build folder in its RUNPATH."""
    def fault(root):
        shutil.copy2(os.path.join(BUILD, "bin", program), os.path.join(root, PRIVATE, program))
    return fault


FAULTS = [
    ("a camera library missing", remove(f"{PRIVATE}/libcamlib2.so"),
     ["missing from the install", "ombrel-simshot"]),
    ("the port library missing", remove(f"{PRIVATE}/libportio.so"),
     ["missing from the install", "libraries not found", "ombrel-portinfo"]),
    ("a RUNPATH into the build", build_runpath("ombrel-portinfo"), ["only RUNPATH $ORIGIN"]),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="ombrel-install-") as scratch:
        for component in COMPONENTS:
            root = os.path.join(scratch, component)
            install(root, component)
            failures += [f"[{component}] {p}"
                         for p in check_files(root, [e for e in EXPECTED if e[0] == component])]
        root = os.path.join(scratch, "all")
        install(root)
        failures += check_all(root, scratch, EXPECTED)
        failures += check_program(root, scratch)
        failures += check_metadata(root)
        if WITH_INDI:
            failures += check_driver(root, scratch)

        for name, fault, signs in FAULTS:
            broken = os.path.join(scratch, "broken")
            shutil.rmtree(broken, ignore_errors=True)
            shutil.copytree(root, broken, symlinks=True)
            fault(broken)
            found = check_all(broken, scratch, EXPECTED)
            unseen = [s for s in signs if not any(s in p for p in found)]
            if unseen:
                failures.append(f"fault not caught: {name}: no problem mentions {unseen}; "
                                f"found {found}")
            else:
                print(f"caught: {name}: {found}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"installed tree as expected: {len(EXPECTED)} files and links")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
