#!/usr/bin/env python3
"""A small HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests.

Usage: http_server.py [DOCROOT]. Prints its port on the first line.
Paths:
  /page              200, a short page holding "pong"
  /redirect          302 to /page
  /redirect-ftp      302 to an ftp:// URL (must be refused)
  /hang              reads the request, then never answers
  /chunks            the page in chunked encoding, 3 pieces with pauses
  /doc/NAME[?chunk=N] the file NAME of DOCROOT; with chunk, sent in
                     pieces of N bytes, each flushed on its own
  /status/CODE       that status with a short body
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs

PAGE = b"<html><body>ping: pong</body></html>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, chunk=0):
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        if chunk:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), chunk):
                piece = body[i:i + chunk]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.02)
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        path, query = parts.path, parse_qs(parts.query)
        if path == "/page":
            self.send_body(200, PAGE)
        elif path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/page")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/redirect-ftp":
            self.send_response(302)
            self.send_header("Location", "ftp://127.0.0.1/page")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/hang":
            threading.Event().wait()
        elif path == "/chunks":
            self.send_body(200, PAGE, chunk=(len(PAGE) + 2) // 3)
        elif path.startswith("/doc/") and DOCROOT:
            name = os.path.basename(path[len("/doc/"):])
            try:
                with open(os.path.join(DOCROOT, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.send_body(404, b"not found")
                return
            self.send_body(200, body, int(query.get("chunk", ["0"])[0]))
        elif path.startswith("/status/"):
            self.send_body(int(path[len("/status/"):]), b"status page")
        else:
            self.send_body(404, b"not found")


DOCROOT = sys.argv[1] if len(sys.argv) > 1 else ""
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
