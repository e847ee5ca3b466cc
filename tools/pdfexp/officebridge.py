# The office bridge: one LibreOffice process that serves every conversion of a
# batch run, so that LibreOffice starts (and makes its profile) once per run
# instead of once per file.
#
#   /usr/bin/python3 officebridge.py RUNDIR SOFFICE IDLESECONDS
#
# RUNDIR is the run's private folder (mode 0700). The bridge listens on the
# Unix socket RUNDIR/bridge.sock, starts SOFFICE headless with its profile in
# RUNDIR/profile and a UNO pipe (never a TCP port), and converts one request
# at a time. A request is one line of JSON:
#   {"convertTo": "pdf:writer_pdf_Export:{...}", "inFilter": "...",
#    "inputs": [...], "outputs": [...]}
# with the --convert-to and --infilter values the command line takes: the
# filter name, then either filter data as JSON or a filter option string. The
# answer is one line: "OK", or "ERROR " and why.
#
# The bridge ends, with LibreOffice, when it was idle for IDLESECONDS, when
# RUNDIR is gone, on SIGTERM, or when LibreOffice is lost. The program ends
# the whole process group (bridge and LibreOffice) when the run ends.
import fcntl
import json
import os
import select
import signal
import socket
import stat
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

OFFICE_START_SECONDS = 60
REQUEST_READ_SECONDS = 30


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def file_url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


def filter_data(text):
    # The JSON form of filter data: {"Name": {"type": "long", "value": "1"}}.
    items = []
    for name, entry in json.loads(text).items():
        kind = str(entry.get("type", "string")).lower()
        value = entry.get("value", "")
        if kind == "boolean":
            value = value if isinstance(value, bool) else str(value).lower() == "true"
        elif kind in ("long", "short", "unsigned short", "unsigned long", "hyper"):
            value = uno.Any({"short": "short", "unsigned short": "unsigned short", "unsigned long": "unsigned long",
                             "hyper": "hyper"}.get(kind, "long"), int(value))
        elif kind in ("float", "double"):
            value = float(value)
        else:
            value = str(value)
        items.append(prop(name, value))
    return uno.Any("[]com.sun.star.beans.PropertyValue", tuple(items))


class OfficeLost(Exception):
    pass


class Office:
    def __init__(self, rundir, program):
        self.rundir = rundir
        self.program = program
        self.process = None
        self.desktop = None
        self.pipe = None

    def start(self):
        pipe = "trevalo_" + os.urandom(12).hex()
        # LibreOffice makes the pipe's socket in /tmp and leaves it there when
        # it is killed: its name is kept in the run folder, so that whoever
        # ends the run can remove it.
        with open(os.path.join(self.rundir, "pipe"), "w") as f:
            f.write(pipe)
        self.pipe = pipe
        tmp = os.path.join(self.rundir, "tmp")
        os.makedirs(tmp, mode=0o700, exist_ok=True)
        env = dict(os.environ)
        for name in ("TMP", "TEMP"):
            env.pop(name, None)
        env["TMPDIR"] = tmp
        log = open(os.path.join(self.rundir, "office.log"), "ab")
        self.process = subprocess.Popen(
            [self.program, "-env:UserInstallation=" + file_url(os.path.join(self.rundir, "profile")),
             "--headless", "--invisible", "--nologo", "--norestore", "--nolockcheck", "--nodefault",
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env, close_fds=True)
        log.close()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + OFFICE_START_SECONDS
        while True:
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise OfficeLost("LibreOffice did not start")
                time.sleep(0.05)
        self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)

    def convert(self, request):
        if self.desktop is None:
            self.start()
        parts = request["convertTo"].split(":", 2)
        store = [prop("Overwrite", True)]
        if len(parts) > 1 and parts[1]:
            store.append(prop("FilterName", parts[1]))
        if len(parts) > 2 and parts[2]:
            if parts[2].startswith("{"):
                store.append(prop("FilterData", filter_data(parts[2])))
            else:
                store.append(prop("FilterOptions", parts[2]))
        load = [prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0)]
        in_filter = request.get("inFilter", "")
        if in_filter:
            name, _, options = in_filter.partition(":")
            load.append(prop("FilterName", name))
            if options:
                load.append(prop("FilterOptions", options))
        for source, target in zip(request["inputs"], request["outputs"]):
            try:
                document = self.desktop.loadComponentFromURL(file_url(source), "_blank", 0, tuple(load))
            except Exception as e:
                self.check_alive(e)
                raise RuntimeError("the file could not be loaded: %s" % getattr(e, "Message", e))
            if document is None:
                raise RuntimeError("the file could not be loaded")
            try:
                document.storeToURL(file_url(target), tuple(store))
            except Exception as e:
                self.check_alive(e)
                raise RuntimeError("the file could not be stored: %s" % getattr(e, "Message", e))
            finally:
                try:
                    document.close(True)
                except Exception:
                    try:
                        document.dispose()
                    except Exception:
                        pass

    def check_alive(self, error):
        if self.process.poll() is not None or type(error).__name__ in ("DisposedException", "RuntimeException"):
            raise OfficeLost("LibreOffice was lost: %s" % getattr(error, "Message", error))

    def stop(self):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
            self.desktop = None
        if self.process is not None:
            try:
                self.process.wait(timeout=5)
            except Exception:
                self.process.kill()
                self.process.wait()
            self.process = None
            if self.pipe:
                remove_pipe_socket(self.pipe)


def remove_pipe_socket(pipe):
    path = "/tmp/OSL_PIPE_%d_%s" % (os.getuid(), pipe)
    try:
        st = os.lstat(path)
        if stat.S_ISSOCK(st.st_mode) and st.st_uid == os.getuid():
            os.unlink(path)
    except OSError:
        pass


def read_request(connection):
    connection.settimeout(REQUEST_READ_SECONDS)
    data = b""
    while not data.endswith(b"\n"):
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
        if len(data) > (1 << 20):
            raise RuntimeError("the request is too long")
    return json.loads(data.decode("utf-8"))


def answer(connection, text):
    try:
        connection.settimeout(REQUEST_READ_SECONDS)
        connection.sendall((" ".join(text.split()) + "\n").encode("utf-8"))
    except OSError:
        pass


def serve(office, connection):
    # Returns False when LibreOffice was lost and the bridge must end.
    with connection:
        try:
            request = read_request(connection)
            office.convert(request)
        except OfficeLost as e:
            answer(connection, "ERROR %s" % e)
            return False
        except Exception as e:
            answer(connection, "ERROR %s" % e)
            return True
        answer(connection, "OK")
        return True


def main():
    rundir, program, idle = sys.argv[1], sys.argv[2], float(sys.argv[3])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    path = os.path.join(rundir, "bridge.sock")
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    bound = os.stat(path).st_ino
    office = Office(rundir, program)
    lock = open(os.path.join(rundir, "bridge.lock"), "a")
    try:
        last = time.monotonic()
        while True:
            ready, _, _ = select.select([listener], [], [], 1.0)
            if ready:
                connection, _ = listener.accept()
                if not serve(office, connection):
                    break
                last = time.monotonic()
                continue
            if not os.path.isdir(rundir):
                break
            if time.monotonic() - last < idle:
                continue
            # Idle: no tool may be connecting meanwhile (they hold the lock).
            # The socket goes first, so a later tool starts a new bridge, and
            # that one waits for the lock until this LibreOffice has ended.
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                continue
            os.unlink(path)
            listener.setblocking(False)
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    break
                connection.setblocking(True)
                serve(office, connection)
            break
    finally:
        # Whoever starts the next bridge waits until this LibreOffice has ended,
        # as both would use the one profile.
        try:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.path.exists(path) and os.stat(path).st_ino == bound:
                os.unlink(path)
        except OSError:
            pass
        listener.close()
        office.stop()
        try:
            with open(os.path.join(rundir, "bridge.pid")) as f:
                if f.read().strip() == str(os.getpid()):
                    os.unlink(os.path.join(rundir, "bridge.pid"))
        except OSError:
            pass


if __name__ == "__main__":
    main()
