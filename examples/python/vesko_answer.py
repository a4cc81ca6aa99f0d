#!/usr/bin/env python3
"""vesko_answer: an example answering application in Python, with ctypes only.

It loads the vesko library, opens the mailbox "vesko" and answers every
request that sendreq posts there, until Ctrl+C or a termination request,
exactly as the C++ example (examples/answering_app.cpp) does:

    sendreq echo TEXT    ->  TEXT
    sendreq upper TEXT   ->  TEXT in capitals (ASCII letters only)
    sendreq OTHER ...    ->  "commande inconnue : OTHER"

Every reply is "RETURN:", the length field, the status "OK" and the
payload, which waitreply prints. One line per answer goes to standard
output; a log that can't be written (closed, a pipe whose reader is gone,
a full disk) is lost, and the application keeps answering.

    python3 vesko_answer.py [--library PATH]

Without --library, the system's loader looks for libvesko.so (Linux) or
vesko.dll (Windows) by name. The mailbox has no lock, so a request is
answered only once its text has stayed the same over two polls (never a
half-written one), and only once for as long as it stays there. The reply
the application writes counts as the last text it saw: a script that takes
the reply and posts the same request again between two polls has posted a
new request, which is answered too.
"""
import argparse
import ctypes
import os
import signal
import sys
import time

PROGRAM = "vesko_answer"

MAILBOX_NAME = b"vesko"
MAILBOX_SIZE = 32767                # bytes, not 32768
WATCH_INTERVAL = 0.020              # seconds between two looks at the mailbox

# The request: "ENVOI:", ten digits, then the body HEAD|||TAIL.
REQUEST_KEYWORD = b"ENVOI:"
BODY_OFFSET = 16
SEPARATOR = b"|||"
# The reply: "RETURN:", ten digits for 1000000000 + N (N: status and payload
# bytes), the status "OK", the payload.
REPLY_KEYWORD = b"RETURN:"
STATUS_OK = b"OK"
LENGTH_FIELD_BASE = 1000000000
PAYLOAD_OFFSET = 19
MAX_PAYLOAD = MAILBOX_SIZE - PAYLOAD_OFFSET

UNKNOWN_COMMAND = b"commande inconnue : "


def write_or_give_up(stream, data):
    """Writes data (bytes) on a standard stream, which may be None (closed
    when the program started). When the write fails, the stream is pointed
    at the null device: a failure is then never reported again, not even by
    the flush at exit, which would end the program with status 120."""
    if stream is None:
        return
    try:
        stream.buffer.write(data)
        stream.flush()
    except (OSError, ValueError):
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, stream.fileno())
            os.close(null)
        except (OSError, ValueError):
            pass


def log(line):
    write_or_give_up(sys.stdout, line.encode() if isinstance(line, str) else line)


def warn(message):
    write_or_give_up(sys.stderr, ("%s: %s\n" % (PROGRAM, message)).encode())


def load_vesko(path):
    """The slot-1 functions of the library, or None when it can't be loaded.

    On Windows the functions are stdcall (WinDLL) and found by the names
    that the 32-bit vesko.dll exports, "_Open@4" and so on; the 64-bit DLL
    exports the same names too. On Linux they are plain C functions.
    """
    windows = sys.platform == "win32"
    if path is None:
        path = "vesko.dll" if windows else "libvesko.so"
    try:
        library = ctypes.WinDLL(path) if windows else ctypes.CDLL(path)
        names = {"open": "_Open@4", "close": "_Close@0",
                 "get": "_GetSharedMem@8", "set": "_SetSharedMem@4"} if windows else \
                {"open": "Open", "close": "Close", "get": "GetSharedMem", "set": "SetSharedMem"}
        functions = {key: getattr(library, name) for key, name in names.items()}
    except (OSError, AttributeError):
        return None
    functions["open"].argtypes = [ctypes.c_char_p]
    functions["close"].argtypes = []
    functions["get"].argtypes = [ctypes.c_char_p, ctypes.c_int]
    functions["set"].argtypes = [ctypes.c_char_p]
    for function in functions.values():
        function.restype = None
    functions["library"] = library
    return functions


def parse_request(text):
    """(head, tail) of a whole request, or None when text is not one.

    The body is taken up to the text's first zero byte; the length field is
    never trusted, only checked to be ten digits.
    """
    if len(text) < BODY_OFFSET or not text.startswith(REQUEST_KEYWORD):
        return None
    if not all(48 <= byte <= 57 for byte in text[len(REQUEST_KEYWORD):BODY_OFFSET]):
        return None
    body = text[BODY_OFFSET:]
    split = body.find(SEPARATOR)
    if split < 0:
        return None
    return body[:split], body[split + len(SEPARATOR):]


def answer_payload(head, tail):
    """The work of this application: the payload for one request."""
    if head == b"echo":
        payload = tail
    elif head == b"upper":
        payload = tail.upper()  # bytes.upper() changes the ASCII letters only
    else:
        payload = UNKNOWN_COMMAND + head
    return payload[:MAX_PAYLOAD]


def build_reply(payload):
    length = LENGTH_FIELD_BASE + len(STATUS_OK) + len(payload)
    return REPLY_KEYWORD + b"%d" % length + STATUS_OK + payload


def handle(vesko, text):
    """Looks at a text that has stayed unchanged for a poll, and answers it
    when it is a request. Returns the reply written, or None."""
    request = parse_request(text)
    if request is None:
        if text.startswith(REQUEST_KEYWORD):
            warn("requete mal formee, ignoree.")
        return None
    head, tail = request
    payload = answer_payload(head, tail)
    reply = build_reply(payload)
    vesko["set"](reply)

    shown = 60  # the log shows the start of long texts only
    line = (b"requete : " + head[:20] + b"|||" + tail[:shown] +
            b" -> reponse : " + payload[:shown] + b"\n")
    log(line)
    return reply


stop = False


def on_stop_request(signum, frame):
    global stop
    stop = True


def main():
    parser = argparse.ArgumentParser(prog=PROGRAM,
                                     description="Exemple d'application repondante vesko.")
    parser.add_argument("--library", help="chemin de libvesko.so ou de vesko.dll")
    arguments = parser.parse_args()

    vesko = load_vesko(arguments.library)
    if vesko is None:
        warn("impossible de charger la bibliotheque vesko.")
        return 1
    # From now on Ctrl+C and a termination request only set a flag.
    for name in ("SIGINT", "SIGTERM", "SIGBREAK"):
        if hasattr(signal, name):
            signal.signal(getattr(signal, name), on_stop_request)

    vesko["open"](MAILBOX_NAME)
    log("pret : j'attends les requetes dans la boite aux lettres %s.\n" % MAILBOX_NAME.decode())

    region = ctypes.create_string_buffer(MAILBOX_SIZE)
    previous = bytes(MAILBOX_SIZE)
    # handled: the text in the mailbox has been looked at since it last
    # changed, so it is never answered twice. After a reply, previous holds
    # the reply as the mailbox does (SetSharedMem fills the region behind the
    # text with zeros), not the request: the reply can be taken and the same
    # request posted again before the next poll, and that request then
    # differs from the last text seen, as it should.
    handled = False
    while not stop:
        vesko["get"](region, MAILBOX_SIZE)
        current = region.raw
        if current != previous:
            previous = current
            handled = False
        elif not handled:
            handled = True
            reply = handle(vesko, current.split(b"\0", 1)[0])
            if reply is not None:
                previous = reply[:MAILBOX_SIZE].ljust(MAILBOX_SIZE, b"\0")
        time.sleep(WATCH_INTERVAL)

    vesko["close"]()
    log("arret.\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
