#!/usr/bin/python3
"""A scripted POP3 server on 127.0.0.1 for the checker's tests.

pop3_server.py RECORD MODE: prints its port, then serves connections one
after another, appending every line it receives to RECORD as
"<connection> <line>". MODE says how it answers:
  ok:N          a mailbox of N messages
  no-greeting   closes at once
  bad-greeting  "-ERR" instead of a greeting, then closes
  silent        accepts and never says anything
  refuse-user   USER refused
  refuse-pass   PASS refused
  bad-stat      STAT refused
  garbled-stat  STAT answered without a count
  stall-pass    never answers PASS
  quit-fails    a good STAT of 2, then QUIT refused
"""
import socket
import sys

record, mode = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)

ANSWERS = {
    "refuse-user": {"USER": "-ERR no such user"},
    "refuse-pass": {"PASS": "-ERR [AUTH] Authentication failed."},
    "bad-stat": {"STAT": "-ERR mailbox locked"},
    "garbled-stat": {"STAT": "+OK many"},
    "stall-pass": {"PASS": None},
    "quit-fails": {"STAT": "+OK 2 640", "QUIT": "-ERR cannot quit"},
}


def serve(connection, number):
    if mode == "no-greeting":
        return
    out = connection.makefile("wb")
    if mode == "silent":
        connection.recv(1)
        return
    if mode == "bad-greeting":
        out.write(b"-ERR service not available\r\n")
        out.flush()
        return
    out.write(b"+OK scripted POP3 ready\r\n")
    out.flush()
    answers = ANSWERS.get(mode, {})
    count = mode.split(":")[1] if mode.startswith("ok:") else "0"
    for raw in connection.makefile("rb"):
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        with open(record, "a") as f:
            f.write("%d %s\n" % (number, line))
        verb = line.split(" ")[0].upper()
        answer = answers.get(verb, "+OK %s 4096" % count if verb == "STAT" else "+OK")
        if answer is None:
            connection.recv(1)
            return
        out.write((answer + "\r\n").encode())
        out.flush()
        if verb == "QUIT":
            return


number = 0
while True:
    connection, _ = listener.accept()
    number += 1
    try:
        serve(connection, number)
    except OSError:
        pass
    finally:
        connection.close()
