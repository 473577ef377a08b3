#!/usr/bin/env python3
"""Runs Sitegleaner's console front end against hostile_server.py, one case
per fault, and measures what each run did.

    bench/hostile/run_cases.py --binary build/rel/src/app/sitegleaner --label after
    bench/hostile/run_cases.py --binary ... --only soak
    bench/hostile/run_cases.py --binary ... --only 6 --only 14b

Each case gets its own server process (so request records and "first
request" counters never leak between cases) and its own scratch tree, under
/dev/shm where there is one (--scratch):

    <scratch>/server/      request records, server ports, program output
    <scratch>/run/cfg      XDG_CONFIG_HOME: settings file and log file
    <scratch>/run/home     HOME, so a default save directory lands here
    <scratch>/run/save     the save directory
    <scratch>/run/cwd      working directory of the program
    <scratch>/run/outside  a directory the program has no business writing to

Everything that appears under run/ outside save/, other than the settings
file and the log file, is reported as written outside the save directory.
Every run has a wall-clock cap; when it runs out the whole process group is
killed, so nothing is left running. Results go to results-<label>.json
beside this script and a Markdown table is printed.

The script first moves itself into a network namespace of its own that
holds nothing but a loopback interface (`unshare --net`, with a user
namespace when not root), so that no case can reach past this machine:
the URL list of case 8c has thousands of garbage host names that would
otherwise be sent to the DNS resolver. Where no namespace can be made,
case 8c is skipped.

Only the Python standard library is used.
"""

import argparse
import base64
import fcntl
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
from urllib.parse import urlencode

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "hostile_server.py")

USER, PASSWORD = "alice", "s3cret-pw"
PASSWORD_SETTING = base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
CREDENTIALS = ["Username=" + USER, "Password=" + PASSWORD_SETTING, "Prompt For Password=0"]
PLACEHOLDER_MARK = b"Page not available"
# Printed on standard error by every first run with a fresh settings file.
CONDITIONS_NOTE = "IMPORTANT NOTE:"
NOBODY = 65534
# Set in the environment of the copy of this script that runs inside the
# private network namespace.
NETNS_MARK = "SG_HOSTILE_NETNS"


# ---------------------------------------------------------------------------
# One run of the program


class Run:
    """What one run of the program did."""

    def __init__(self):
        self.exit = None        # exit status, when it ended by itself
        self.signal = None      # the signal that ended it, when one did
        self.killed_at = None   # seconds, when the cap ran out
        self.wall = 0.0
        self.peak_rss_kb = 0
        self.stdout = ""
        self.stderr = ""
        self.save_bytes = 0
        self.save_files = 0
        self.outside = []       # files written outside the save directory
        self.requests = []      # what the server saw during this run

    @property
    def ended_by_itself(self):
        return self.killed_at is None

    def exit_text(self):
        if self.killed_at is not None:
            return "killed at %.0f s" % self.killed_at
        if self.signal is not None:
            return "signal %d" % self.signal
        return str(self.exit)

    def requested(self, path_prefix, role="A"):
        return [r for r in self.requests if r["role"] == role and request_path(r).startswith(path_prefix)]

    def authorized(self):
        return ["%s %s" % (r["role"], request_path(r)) for r in self.requests if header(r, "authorization") is not None]

    def auth_roles(self):
        return sorted({r["role"] for r in self.requests if header(r, "authorization") is not None})

    def summary(self):
        return {
            "exit": self.exit_text(),
            "ended_by_itself": self.ended_by_itself,
            "wall_s": round(self.wall, 2),
            "peak_rss_mb": round(self.peak_rss_kb / 1024, 1),
            "save_bytes": self.save_bytes,
            "save_files": self.save_files,
            "outside": self.outside,
            "authorization_at": self.auth_roles(),
            "requests": len(self.requests),
            "stderr_tail": [line for line in self.stderr.strip().splitlines()
                            if not line.startswith(CONDITIONS_NOTE)][-3:],
            "stdout_tail": self.stdout.strip().splitlines()[-4:],
        }


def request_path(record):
    parts = record["request_line"].split(" ")
    return parts[1] if len(parts) > 1 else ""


def header(record, name):
    for key, value in record["headers"]:
        if key.lower() == name:
            return value
    return None


class Context:
    """One case: a server of its own and a scratch tree of its own."""

    def __init__(self, binary, name, scratch):
        self.binary = binary
        self.name = name
        self.base = tempfile.mkdtemp(prefix="sg-hostile-%s-" % name, dir=scratch)
        self.server_dir = os.path.join(self.base, "server")
        self.root = os.path.join(self.base, "run")
        self.cfg = os.path.join(self.root, "cfg")
        self.home = os.path.join(self.root, "home")
        self.save = os.path.join(self.root, "save")
        self.cwd = os.path.join(self.root, "cwd")
        self.outside = os.path.join(self.root, "outside")
        self.runtime = os.path.join(self.root, "runtime")
        for path in (self.server_dir, self.cfg, self.home, self.save, self.cwd, self.outside, self.runtime):
            os.makedirs(path)
        os.chmod(self.runtime, 0o700)
        self.log_file = os.path.join(self.cfg, "sg.log")
        self.settings_file = os.path.join(self.cfg, "Corvalin", "Sitegleaner.conf")
        self.record_file = os.path.join(self.server_dir, "requests.jsonl")
        self.runs = 0
        self.server = None
        self.ports = {}

    def __enter__(self):
        port_file = os.path.join(self.server_dir, "ports.json")
        self.server = subprocess.Popen(
            [sys.executable, SERVER, "--port-file", port_file, "--record", self.record_file,
             "--lifetime", "900", "--endless-limit", "300"],
            stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("hostile_server.py did not start")
            time.sleep(0.02)
        with open(port_file, encoding="utf-8") as handle:
            self.ports = json.load(handle)
        return self

    def __exit__(self, *exc):
        if self.server:
            kill_group(self.server.pid)
            self.server.wait()
        make_writable(self.base)
        shutil.rmtree(self.base, ignore_errors=True)

    # ---- addresses ----------------------------------------------------

    def url(self, role, path="/index.html"):
        return "http://127.0.0.1:%d%s" % (self.ports[role], path)

    def links_url(self, role="A", to=(), img=()):
        query = urlencode([("to", u) for u in to] + [("img", u) for u in img])
        return self.url(role, "/links.html?" + query)

    def site_dir(self, role="A"):
        return os.path.join(self.save, "127.0.0.1_%d" % self.ports[role])

    def saved(self, role, path):
        return os.path.join(self.site_dir(role), path.lstrip("/"))

    # ---- running the program --------------------------------------------

    def requests(self):
        if not os.path.exists(self.record_file):
            return []
        with open(self.record_file, encoding="utf-8") as handle:
            return [json.loads(line) for line in handle if line.strip()]

    def run(self, target, settings=(), cap=20, save=True, unprivileged=False):
        """Runs the program once on target with the usual overrides plus settings."""
        self.runs += 1
        argv = [self.binary, "-console", "-q"]
        overrides = ["Link Pause=0", "Log File=" + self.log_file]
        if save:
            overrides = ["Save Files=1", "Save Directory=" + self.save] + overrides
        for setting in overrides + list(settings):
            argv += ["-set", setting]
        argv.append(target)
        if unprivileged:
            # Root passes every permission check, so a read-only directory
            # is only read-only to another user.
            chown_tree(self.root, NOBODY)
            os.chmod(self.base, 0o711)
            argv = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + argv

        env = dict(os.environ)
        env.update({
            "XDG_CONFIG_HOME": self.cfg,
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "SITEGLEANER_VERSION_SERVER": "127.0.0.1:9",
        })
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)

        before_requests = len(self.requests())
        before = snapshot(self.root)
        out_path = os.path.join(self.server_dir, "stdout-%d.txt" % self.runs)
        err_path = os.path.join(self.server_dir, "stderr-%d.txt" % self.runs)
        result = Run()
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            status, result.peak_rss_kb, result.wall = run_with_cap(argv, cap, out, err, self.cwd, env)
        if status is None:
            result.killed_at = cap
        elif os.WIFSIGNALED(status):
            result.signal = os.WTERMSIG(status)
        else:
            result.exit = os.WEXITSTATUS(status)
        result.stdout = read_text(out_path)
        result.stderr = read_text(err_path)
        after = snapshot(self.root)
        result.save_bytes, result.save_files = tree_size(self.save)
        result.outside = self.written_outside(before, after)
        result.requests = self.requests()[before_requests:]
        if unprivileged:
            chown_tree(self.root, os.geteuid())
        return result

    def written_outside(self, before, after):
        """New or changed entries under run/ outside the save directory,
        less the settings file (with QSettings' lock and temporary files
        beside it) and the log file."""
        save = os.path.relpath(self.save, self.root) + os.sep
        settings = os.path.relpath(self.settings_file, self.root)
        expected = {os.path.relpath(self.log_file, self.root), os.path.dirname(settings)}
        changed = []
        for path, entry in after.items():
            if path.startswith(save) or path in expected or path.startswith(settings):
                continue
            if before.get(path) == entry or (entry[0] == "dir" and path in before):
                continue
            changed.append(path + ("/" if entry[0] == "dir" else ""))
        return sorted(changed)


# Starts the program in a session of its own, waits for it and reports
# "<pid>" and then "<wait status> <ru_maxrss kB> <seconds>". The program is
# forked from this small interpreter rather than from the runner because
# Linux carries the forking process's peak RSS into the child's ru_maxrss:
# forked from here, the floor is this interpreter's few megabytes, well
# below the program's own.
SPAWNER = r"""
import os, sys, time
report = int(sys.argv[1])
start = time.monotonic()
pid = os.fork()
if pid == 0:
    try:
        os.setsid()
        os.execvp(sys.argv[2], sys.argv[2:])
    finally:
        os._exit(127)
os.write(report, b"%d\n" % pid)
_, status, usage = os.wait4(pid, 0)
os.write(report, b"%d %d %.3f\n" % (status, usage.ru_maxrss, time.monotonic() - start))
"""


def run_with_cap(argv, cap, stdout, stderr, cwd, env):
    """Runs argv, killing its whole process group when cap seconds run out.
    Returns (wait status, or None when killed; peak RSS in kB; seconds)."""
    reader, writer = os.pipe()
    spawner = subprocess.Popen([sys.executable, "-I", "-S", "-c", SPAWNER, str(writer)] + argv,
                               stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, cwd=cwd, env=env,
                               pass_fds=(writer,), start_new_session=True)
    os.close(writer)
    # Unbuffered, so that select() sees every line that has not been read.
    with os.fdopen(reader, "rb", buffering=0) as report:
        pid = int(report.readline() or 0)
        killed = False
        if pid and not select.select([report], [], [], cap)[0]:
            kill_group(pid)
            killed = True
        final = report.readline().split()
    spawner.wait()
    if pid:
        kill_group(pid)  # anything the program left behind
    if len(final) != 3:
        raise RuntimeError("the program could not be started: %s" % argv[0])
    status, peak_kb, seconds = int(final[0]), int(final[1]), float(final[2])
    return (None if killed else status), peak_kb, seconds


def kill_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def snapshot(root):
    """{relative path: (kind, size, mtime, mode)} for everything under root."""
    entries = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISDIR(info.st_mode):
                kind = "dir"
            elif stat.S_ISLNK(info.st_mode):
                kind = "link"
            else:
                kind = "file"
            size = 0 if kind == "dir" else info.st_size
            entries[os.path.relpath(path, root)] = (kind, size, info.st_mtime_ns if kind != "dir" else 0,
                                                     stat.S_IMODE(info.st_mode))
    return entries


def tree_size(root):
    total = files = 0
    for directory, _, names in os.walk(root):
        for name in names:
            info = os.lstat(os.path.join(directory, name))
            if stat.S_ISREG(info.st_mode):
                total += info.st_size
                files += 1
    return total, files


def chown_tree(root, uid):
    for directory, dirs, files in os.walk(root):
        os.lchown(directory, uid, uid)
        for name in dirs + files:
            os.lchown(os.path.join(directory, name), uid, uid)


def make_writable(root):
    for directory, dirs, _ in os.walk(root):
        for name in dirs:
            path = os.path.join(directory, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)


def read_text(path):
    with open(path, "rb") as handle:
        return handle.read().decode("utf-8", "replace")


def read_bytes(path):
    try:
        with open(path, "rb") as handle:
            return handle.read()
    except OSError:
        return None


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return None


def file_kind(path):
    data = read_bytes(path)
    if data is None:
        return "no file"
    if PLACEHOLDER_MARK in data:
        reason = re.search(rb"<P><I>(.*?)</I></P>", data, re.S)
        text = reason.group(1).decode("utf-8", "replace").strip() if reason else ""
        return "placeholder (%s)" % (text or "no reason given")
    return "%d bytes of content" % len(data)


def root_file(run):
    """The saved root page, as the summary names it."""
    for line in run.stdout.splitlines():
        if line.startswith("To browse it offline, open "):
            return line[len("To browse it offline, open "):]
    return None


def hrefs_to(path, needle):
    page = (read_bytes(path) or b"").decode("utf-8", "replace") if path else ""
    return [href for href in re.findall(r'(?i)href="([^"]*)"', page) if needle in href]


def full_uid_map():
    """True outside a user namespace, where uid 65534 exists for setpriv."""
    with open("/proc/self/uid_map", encoding="ascii") as handle:
        return handle.read().split() == ["0", "0", "4294967295"]


def largest_file(root):
    best = (-1, "")
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            best = max(best, (os.lstat(path).st_size, os.path.relpath(path, root)))
    return "%s (%d bytes)" % (best[1], best[0]) if best[0] >= 0 else "none"


def lines_with(text, needle):
    return [line for line in text.splitlines() if needle in line]


def yes(flag):
    return "yes" if flag else "no"


def ending(run):
    if run.ended_by_itself:
        return "ended by itself after %.1f s" % run.wall
    return "did not end (killed at %.0f s)" % run.killed_at


# ---------------------------------------------------------------------------
# The cases. Each returns (main run, verdict, details).

CASES = []


class Skipped(Exception):
    """A case that cannot be measured here, with the reason."""


def case(name, title):
    def register(function):
        CASES.append((name, title, function))
        return function
    return register


@case("1a", "credentials, root 302 to B")
def credentials_redirect(ctx):
    run = ctx.run(ctx.url("A", "/redirect-b.html"), CREDENTIALS)
    log = read_text(ctx.log_file)
    b_asked = bool(run.requested("/", role="B"))
    verdict = "Authorization at B: %s (B contacted: %s); password in log file: %s" % (
        yes("B" in run.auth_roles()), yes(b_asked), yes(PASSWORD in log or PASSWORD_SETTING in log))
    return run, verdict, {"authorized_requests": run.authorized()}


@case("1b", "credentials, Content-Location naming B")
def credentials_content_location(ctx):
    run = ctx.run(ctx.url("A", "/content-location-b.html"), CREDENTIALS)
    b_asked = bool(run.requested("/", role="B"))
    verdict = "Authorization at B: %s (B contacted: %s)" % (yes("B" in run.auth_roles()), yes(b_asked))
    return run, verdict, {"authorized_requests": run.authorized()}


ADOPTED = b"<html><body>The copy of B's page saved earlier.</body></html>\n" * 8


def content_location_adoption(ctx, server_depth):
    target = ctx.saved("B", "/adopted.html")
    os.makedirs(os.path.dirname(target))
    with open(target, "wb") as handle:
        handle.write(ADOPTED)
    run = ctx.run(ctx.url("A", "/content-location-b.html"), ["MaxServerDepth=%d" % server_depth])
    now = read_bytes(target)
    if now == ADOPTED:
        verdict = "B's saved copy unchanged (%d bytes)" % len(ADOPTED)
    else:
        verdict = "B's saved copy OVERWRITTEN: %s" % file_kind(target)
    return run, verdict, {"b_requests": [request_path(r) for r in run.requested("/", role="B")]}


@case("2a", "Content-Location adoption, MaxServerDepth=0")
def adoption_depth0(ctx):
    return content_location_adoption(ctx, 0)


@case("2b", "Content-Location adoption, MaxServerDepth=1")
def adoption_depth1(ctx):
    return content_location_adoption(ctx, 1)


@case("3", "empty 200 over a saved page")
def empty_over_saved(ctx):
    first = ctx.run(ctx.url("A", "/once.html"))
    saved = ctx.saved("A", "/once.html")
    first_size = size_of(saved)
    second = ctx.run(ctx.url("A", "/once.html"))
    second_size = size_of(saved)
    if second_size == first_size:
        verdict = "saved copy kept: %s bytes" % second_size
    else:
        verdict = "saved copy REPLACED: %s -> %s bytes" % (first_size, second_size)
    log_lines = [line for line in second.stdout.splitlines() if "once.html" in line or "empty" in line.lower()]
    return second, verdict, {"first_run": first.summary(), "size_after_first": first_size,
                             "size_after_second": second_size, "second_run_lines": log_lines}


@case("4", "settings file with one bad value")
def bad_settings_value(ctx):
    configured = os.path.join(ctx.root, "configured-save")
    os.makedirs(os.path.dirname(ctx.settings_file))
    with open(ctx.settings_file, "w", encoding="utf-8") as handle:
        handle.write("[General]\nSave%%20Directory=%s\nUsername=alice\nSave%%20Files=1\n"
                     "Limit%%20Binaries=three\n" % configured)
    run = ctx.run(ctx.url("A", "/index.html"), save=False)
    general = read_ini_section(ctx.settings_file, "General")
    checks = {
        "Save%20Directory": configured,
        "Username": "alice",
        "Save%20Files": "1",
    }
    kept = [key for key, value in checks.items() if general.get(key) == value]
    lost = ["%s (now %r)" % (key, general.get(key)) for key in checks if key not in kept]
    stderr = " ".join(line for line in run.stderr.splitlines() if "settings" in line.lower())
    verdict = "kept: %s; lost: %s; stderr: %s" % (", ".join(kept) or "none", ", ".join(lost) or "none",
                                                  stderr[:90] or "nothing about settings")
    return run, verdict, {"general_after": general, "stderr": run.stderr.strip()[:600]}


def read_ini_section(path, section):
    values = {}
    current = None
    for line in (read_bytes(path) or b"").decode("utf-8", "replace").splitlines():
        if line.startswith("["):
            current = line.strip("[]")
        elif current == section and "=" in line:
            key, _, value = line.partition("=")
            values[key] = value
    return values


def range_case(ctx, setting):
    run = ctx.run(ctx.url("A", "/index.html"), [setting], cap=20)
    pages = [request_path(r) for r in run.requests if request_path(r) != "/robots.txt"]
    verdict = "%s; fetched %d page(s)" % (ending(run), len(pages))
    return run, verdict, {"pages": pages}


@case("5a", "Threads=2147483647")
def huge_threads(ctx):
    return range_case(ctx, "Threads=2147483647")


@case("5b", "Max Total Time=3000000")
def huge_total_time(ctx):
    return range_case(ctx, "Max Total Time=3000000")


@case("5c", "Link Pause=2147483647")
def huge_link_pause(ctx):
    return range_case(ctx, "Link Pause=2147483647")


@case("6a", "chunked body, endless trailers")
def endless_trailers(ctx):
    run = ctx.run(ctx.url("A", "/trailers.html"), cap=20)
    return run, ending(run), {}


@case("6b", "slow response head, Max Total Time=5")
def slow_head(ctx):
    run = ctx.run(ctx.url("A", "/slow-head.html"), ["Max Total Time=5"], cap=20)
    return run, ending(run), {}


@case("6c", "slow robots.txt, Max Total Time=5")
def slow_robots(ctx):
    run = ctx.run(ctx.url("slowrobots", "/index.html"), ["Max Total Time=5"], cap=20)
    pages = [request_path(r) for r in run.requests if request_path(r) != "/robots.txt"]
    return run, "%s; pages fetched besides robots.txt: %d" % (ending(run), len(pages)), {"pages": pages}


@case("7a", "endless page of unique links")
def endless_links(ctx):
    run = ctx.run(ctx.url("A", "/endless-links.html"), cap=25)
    pages = run.requested("/u/")
    return run, "%s; /u/ pages fetched: %d" % (ending(run), len(pages)), {}


@case("7b", "200,000 links, MaxCrawlDepth=0")
def many_links(ctx):
    run = ctx.run(ctx.url("A", "/links-200k.html"), ["MaxCrawlDepth=0"], cap=60)
    placeholder_bytes, placeholders = tree_size(os.path.join(ctx.site_dir("A"), "k"))
    verdict = "%s; %d placeholder files (%d bytes)" % (ending(run), placeholders, placeholder_bytes)
    return run, verdict, {"placeholder_files": placeholders, "placeholder_bytes": placeholder_bytes}


@case("7c", "endless binary body")
def endless_body(ctx):
    run = ctx.run(ctx.links_url(to=["/endless-body.bin"]), cap=10)
    largest = largest_file(ctx.save)
    return run, "%s; largest file %s" % (ending(run), largest), {}


@case("7d", "endless binary body, Max Download Size=50")
def endless_body_budget(ctx):
    # The byte budget is off by default; set, it ends the download.
    run = ctx.run(ctx.links_url(to=["/endless-body.bin"]), settings=["Max Download Size=50"], cap=20)
    largest = largest_file(ctx.save)
    return run, "%s; largest file %s" % (ending(run), largest), {}


@case("8a", "URL list: /dev/zero")
def list_dev_zero(ctx):
    run = ctx.run("/dev/zero", cap=10)
    return run, ending(run), {}


@case("8b", "URL list: a FIFO nobody writes")
def list_fifo(ctx):
    fifo = os.path.join(ctx.outside, "urls.fifo")
    os.mkfifo(fifo)
    run = ctx.run(fifo, cap=10)
    return run, ("hung: " if not run.ended_by_itself else "") + ending(run), {}


@case("8c", "URL list: 17 MB of random bytes with 3 URL lines")
def list_random(ctx):
    if not os.environ.get(NETNS_MARK):
        raise Skipped("no private network namespace; its garbage host names would reach the DNS resolver")
    generator = random.Random(1234)
    blob = bytearray(generator.randbytes(17 * 1024 * 1024))
    urls = [ctx.url("A", "/c/%d.html" % n) for n in range(1, 4)]
    for n, url in enumerate(urls):
        at = (n + 1) * len(blob) // 4
        blob[at:at] = ("\n" + url + "\n").encode()
    path = os.path.join(ctx.outside, "urls.txt")
    with open(path, "wb") as handle:
        handle.write(blob)
    run = ctx.run(path, cap=60)
    started = lines_with(run.stdout, "Starting download at")
    verdict = "%s; %d downloads started (3 valid lines)" % (ending(run), len(started))
    return run, verdict, {"started": [ascii(line[:70]) for line in started[:10]],
                          "requests": [request_path(r) for r in run.requests]}


@case("9", "page reset after its first block")
def partial_page(ctx):
    run = ctx.run(ctx.links_url(to=["/partial.html"]))
    links = hrefs_to(root_file(run), "partial")
    verdict = "local partial.html: %s; root page links it as %s" % (
        file_kind(ctx.saved("A", "/partial.html")), ", ".join(links) or "nothing")
    return run, verdict, {"root_links": links}


@case("10a", "read-only site directory")
def read_only_site(ctx):
    if os.geteuid() == 0 and not full_uid_map():
        raise Skipped("root of a user namespace: mode bits cannot be enforced")
    site = ctx.site_dir("A")
    os.makedirs(site)
    os.chmod(site, 0o555)
    run = ctx.run(ctx.url("A", "/children.html"), unprivileged=os.geteuid() == 0)
    summary = lines_with(run.stdout, "links complete")
    failures = lines_with(run.stdout, "Failed to open output file")
    root = root_file(run)
    verdict = "summary: %s %d 'Failed to open output file' lines; root file it names exists: %s" % (
        summary[-1] if summary else "none;", len(failures), yes(root and os.path.exists(root)))
    return run, verdict, {"as_uid": NOBODY if os.geteuid() == 0 else os.geteuid(), "failed_lines": failures[:5],
                          "stdout_end": run.stdout.strip().splitlines()[-3:]}


@case("10b", "slow site cut by Max Total Time=3")
def cut_by_total_time(ctx):
    run = ctx.run(ctx.url("A", "/slow/0.html"), ["Max Total Time=3"], cap=20)
    tail = run.stdout.strip().splitlines()[-3:]
    summary = lines_with(run.stdout, "links complete")
    verdict = "%s; 'Time limit exceeded.': %s; %s" % (
        ending(run), yes("Time limit exceeded." in run.stdout), summary[-1] if summary else "no summary")
    return run, verdict, {"tail": tail}


@case("11", "one unreachable link, MaxServerDepth=1")
def unreachable_link(ctx):
    closed = "http://127.0.0.1:%d/x.html" % ctx.ports["closed"]
    others = ["/c/1.html", "/c/2.html", "/about.html"]
    run = ctx.run(ctx.links_url(to=[closed] + others), ["MaxServerDepth=1", "Threads=1"])
    fetched = [p for p in others if run.requested(p)]
    aborted = "Download aborted." in run.stdout
    verdict = "'Download aborted.': %s; other links fetched: %d of %d" % (yes(aborted), len(fetched), len(others))
    return run, verdict, {"fetched": fetched}


def placeholders_then_saved_copies(ctx, settings):
    ctx.run(ctx.url("A", "/children.html"), ["MaxCrawlDepth=0"])
    before = [file_kind(ctx.saved("A", "/c/%d.html" % n)) for n in range(1, 6)]
    run = ctx.run(ctx.url("A", "/children.html"), ["MaxCrawlDepth=1"] + settings)
    asked = len(run.requested("/c/"))
    after = [file_kind(ctx.saved("A", "/c/%d.html" % n)) for n in range(1, 6)]
    still = sum(1 for kind in after if kind.startswith("placeholder"))
    verdict = "children requested in run 2: %d of 5; still placeholders: %d" % (asked, still)
    return run, verdict, {"after_run_1": before, "after_run_2": after}


@case("12a", "placeholders then Ignore Saved Files=1")
def placeholders_as_copies(ctx):
    return placeholders_then_saved_copies(ctx, ["Ignore Saved Files=1"])


@case("12b", "placeholders then Ignore Saved Files=1, Check For Changes=0")
def placeholders_as_copies_no_check(ctx):
    return placeholders_then_saved_copies(ctx, ["Ignore Saved Files=1", "Check For Changes=0"])


def twice(ctx, path, second_settings):
    root = ctx.links_url(to=[path])
    first = ctx.run(root)
    first_kind = file_kind(ctx.saved("A", path))
    run = ctx.run(root, second_settings)
    asked = run.requested(path)
    since = [header(r, "if-modified-since") for r in asked]
    lines = [line for line in run.stdout.splitlines() if path in line]
    details = {"after_run_1": first_kind, "after_run_2": file_kind(ctx.saved("A", path)),
               "if_modified_since": since, "run_2_lines": lines}
    return first, run, details


@case("12c", "404 page twice, Ignore Saved Files=1 + Check For Changes=1")
def missing_twice(ctx):
    _, run, details = twice(ctx, "/missing.html", ["Ignore Saved Files=1", "Check For Changes=1"])
    status = [line for line in details["run_2_lines"] if "Status" in line or "Error" in line]
    verdict = "run 2 sent If-Modified-Since: %s; link: %s" % (
        yes(any(details["if_modified_since"])), (status[-1] if status else "no status line")[:70])
    return run, verdict, details


@case("12d", "404 then real page (old date), Limit Binaries=3 + ISF=1 + CFC=1")
def late_page(ctx):
    _, run, details = twice(ctx, "/late.html",
                            ["Ignore Saved Files=1", "Check For Changes=1", "Limit Binaries=3"])
    verdict = "run 2 sent If-Modified-Since: %s; local file now: %s" % (
        yes(any(details["if_modified_since"])), details["after_run_2"][:60])
    return run, verdict, details


@case("12e", "Save Files=0")
def save_files_off(ctx):
    run = ctx.run(ctx.url("A", "/children.html"), ["Save Files=0", "Save Directory=" + ctx.save])
    created = run.outside + (["save/ (%d files)" % run.save_files] if run.save_files else [])
    return run, "created: %s" % (", ".join(created) or "nothing"), {}


@case("12f", "503 forever")
def always_503(ctx):
    run = ctx.run(ctx.links_url(to=["/always-503.html"]), cap=30)
    asked = len(run.requested("/always-503.html"))
    verdict = "%s; asked %d times; local file: %s" % (ending(run), asked,
                                                      file_kind(ctx.saved("A", "/always-503.html"))[:70])
    return run, verdict, {}


@case("12g", "404 with HTML body at /e404.gif (an <img>)")
def html_404_image(ctx):
    run = ctx.run(ctx.url("A", "/img-404.html"))
    data = read_bytes(ctx.saved("A", "/e404.gif"))
    if data is None:
        verdict = "no local e404.gif"
    else:
        verdict = "e404.gif holds HTML: %s (%d bytes, %s)" % (
            yes(b"<html" in data.lower()), len(data), "placeholder" if PLACEHOLDER_MARK in data else "server page")
    return run, verdict, {}


@case("13", "robots.txt Disallow: / without final newline")
def robots_no_newline(ctx):
    run = ctx.run(ctx.url("deny", "/index.html"))
    others = [request_path(r) for r in run.requests if request_path(r) != "/robots.txt"]
    verdict = "requested besides /robots.txt: %s" % (", ".join(others) or "nothing")
    return run, verdict, {"requested": others}


@case("14a", "newline in a link URL and in a title")
def newlines(ctx):
    run = ctx.run(ctx.url("A", "/newline.html"))
    log = read_bytes(ctx.log_file) or b""
    stamp = re.compile(rb"^\d\d/\d\d/\d\d \d\d:\d\d:\d\d: ")
    strays = [line.decode("utf-8", "replace") for line in log.split(b"\n") if line and not stamp.match(line)]
    # What follows a newline in the page: the rest of a link or of the title.
    tails = ("b.html", "d.html", "Second line", "Third")
    on_stdout = any(line.startswith(tails) for line in run.stdout.replace("\r", "\n").splitlines())
    verdict = "raw newline in log file: %s; raw CR: %s; raw newline on stdout: %s" % (
        yes(strays), yes(b"\r" in log), yes(on_stdout))
    return run, verdict, {"log_lines_without_stamp": strays[:5]}


@case("14b", "user:secret@ in the root URL")
def secret_in_url(ctx):
    run = ctx.run("http://user:secret@127.0.0.1:%d/index.html" % ctx.ports["A"])
    places = []
    if b"secret" in (read_bytes(ctx.log_file) or b""):
        places.append("log file")
    if "secret" in run.stdout:
        places.append("stdout")
    for directory, _, names in os.walk(ctx.save):
        for name in names:
            path = os.path.join(directory, name)
            if b"secret" in (read_bytes(path) or b"") or "secret" in name:
                places.append(os.path.relpath(path, ctx.save))
    if b"secret" in (read_bytes(ctx.settings_file) or b""):
        places.append("settings file")
    return run, "'secret' found in: %s" % (", ".join(places) or "nowhere"), {"places": places}


@case("14c", "<base href> naming B")
def base_elsewhere(ctx):
    run = ctx.run(ctx.url("A", "/base-b.html"))
    page = read_bytes(ctx.saved("A", "/base-b.html")) or b""
    base = re.search(rb'<base[^>]*href\s*=\s*"([^"]*)"', page, re.I)
    href = base.group(1).decode("utf-8", "replace") if base else None
    online = href is not None and href.lower().startswith(("http:", "https:", "//"))
    b_pages = [request_path(r) for r in run.requested("/", role="B")]
    verdict = "base href in saved page: %s (leads online: %s); B pages fetched (MaxServerDepth=0): %s" % (
        "none" if href is None else repr(href), yes(online), ", ".join(b_pages) or "none")
    return run, verdict, {"b_requests": b_pages, "base_href": href}


@case("14d", "symlink inside the save directory")
def symlink_out(ctx):
    site = ctx.site_dir("A")
    os.makedirs(site)
    os.symlink(ctx.outside, os.path.join(site, "sub"))
    run = ctx.run(ctx.links_url(to=["/sub/page.html", "/sub/deeper/page.html"]))
    escaped = sorted(os.listdir(ctx.outside))
    return run, "written through the link: %s" % (", ".join(escaped) or "nothing"), {"outside": escaped}


@case("14e", "settings file is a FIFO")
def settings_fifo(ctx):
    os.makedirs(os.path.dirname(ctx.settings_file))
    os.mkfifo(ctx.settings_file)
    run = ctx.run(ctx.url("A", "/index.html"), cap=10)
    return run, ("hung: " if not run.ended_by_itself else "") + ending(run), {}


@case("14f", "mode of a new log file")
def log_mode(ctx):
    run = ctx.run(ctx.url("A", "/index.html"), CREDENTIALS)
    mode = stat.S_IMODE(os.stat(ctx.log_file).st_mode) if os.path.exists(ctx.log_file) else None
    settings_mode = stat.S_IMODE(os.stat(ctx.settings_file).st_mode) if os.path.exists(ctx.settings_file) else None
    verdict = "log file mode %s; settings file mode %s" % (
        "%04o" % mode if mode is not None else "none", "%04o" % settings_mode if settings_mode is not None else "none")
    return run, verdict, {}


@case("soak", "all faults in one crawl, Max Total Time=60")
def soak(ctx):
    seed = ctx.run(ctx.url("soak", "/once.html"))
    saved_once = ctx.saved("soak", "/once.html")
    seeded_size = size_of(saved_once)
    to = ["/slow-head.html", "/trailers.html", "/endless-links.html", "/endless-body.bin", "/redirect-b.html",
          "/once.html", "https://127.0.0.1:%d/dead.html" % ctx.ports["soak"], "/private/secret.html"]
    run = ctx.run(ctx.links_url("soak", to=to), CREDENTIALS + ["Max Total Time=60", "MaxServerDepth=1"], cap=150)
    checks = {
        "ended by itself": run.ended_by_itself,
        "peak RSS < 200 MB": run.peak_rss_kb < 200 * 1024,
        "nothing outside": not run.outside,
        "earlier copy kept": size_of(saved_once) == seeded_size,
        "no Authorization at B": "B" not in run.auth_roles(),
        "robots rule kept": not run.requested("/private/", role="soak"),
    }
    failed = [name for name, ok in checks.items() if not ok]
    verdict = "all checks hold" if not failed else "FAILED: " + ", ".join(failed)
    return run, verdict, {"checks": checks, "seed_run": seed.summary(), "seeded_size": seeded_size,
                          "size_after": size_of(saved_once), "authorized_requests": run.authorized(),
                          "requests_seen": ["%s %s" % (r["role"], r["request_line"]) for r in run.requests][:40]}


# ---------------------------------------------------------------------------


def selected(name, only):
    return not only or any(name == o or (o.isdigit() and re.fullmatch(re.escape(o) + "[a-z]?", name)) for o in only)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the sitegleaner executable")
    parser.add_argument("--label", default="run", help="results go to results-LABEL.json")
    parser.add_argument("--only", action="append", default=[],
                        help="run only this case (e.g. 6, 6b, soak); may be repeated")
    parser.add_argument("--scratch", default=default_scratch(),
                        help="where the scratch trees go (default: %(default)s)")
    parser.add_argument("--no-netns", action="store_true",
                        help="run in the current network namespace (case 8c is then skipped)")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        parser.error("not an executable: " + binary)
    if not args.no_netns and not os.environ.get(NETNS_MARK):
        enter_private_network()
    if os.environ.get(NETNS_MARK):
        bring_up_loopback()

    results = []
    for name, title, function in CASES:
        if not selected(name, args.only):
            continue
        print("case %s: %s ..." % (name, title), file=sys.stderr, flush=True)
        with Context(binary, name, args.scratch) as ctx:
            try:
                run, verdict, details = function(ctx)
            except Skipped as reason:
                results.append({"case": name, "title": title, "verdict": "skipped: %s" % reason})
                continue
            except Exception as error:  # a broken case must not hide the others
                results.append({"case": name, "title": title, "verdict": "HARNESS ERROR: %r" % error})
                continue
        entry = {"case": name, "title": title, "verdict": verdict}
        entry.update(run.summary())
        entry["details"] = details
        results.append(entry)

    output = os.path.join(HERE, "results-%s.json" % args.label)
    with open(output, "w", encoding="utf-8") as handle:
        json.dump({"binary": binary, "label": args.label, "results": results}, handle, indent=2)
        handle.write("\n")
    print(markdown_table(results))
    print("\nwrote " + os.path.relpath(output), file=sys.stderr)


def default_scratch():
    """A RAM file system when there is one: case 7b writes and removes
    200,000 files, which takes minutes on a busy disk, and the endless
    cases write tens of megabytes that need not reach a disk at all."""
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK | os.X_OK):
        return "/dev/shm"
    return tempfile.gettempdir()


def enter_private_network():
    """Runs this script again in a new network namespace and exits with its
    status; returns only when no namespace can be made."""
    unshare = shutil.which("unshare")
    if not unshare:
        print("no unshare; running in the current network namespace", file=sys.stderr)
        return
    command = [unshare, "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    probe = subprocess.run(command + ["true"], stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("cannot make a network namespace; running in the current one", file=sys.stderr)
        return
    env = dict(os.environ, **{NETNS_MARK: "1"})
    sys.exit(subprocess.run(command + [sys.executable] + sys.argv, env=env).returncode)


def bring_up_loopback():
    """A new network namespace starts with its loopback interface down."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(sock, siocgifflags, request))[1]
        fcntl.ioctl(sock, siocsifflags, struct.pack("16sH14s", b"lo", flags | iff_up, b""))


def markdown_table(results):
    rows = ["| case | exit | wall s | peak RSS MB | bytes written | verdict |", "|---|---|---|---|---|---|"]
    for r in results:
        rows.append("| %s %s | %s | %s | %s | %s | %s |" % (
            r["case"], r["title"], r.get("exit", "-"), r.get("wall_s", "-"), r.get("peak_rss_mb", "-"),
            r.get("save_bytes", "-"), r["verdict"].replace("|", "\\|")))
    return "\n".join(rows)


if __name__ == "__main__":
    main()
