#!/usr/bin/env python3
"""A loopback proxy that stands between the launcher and its update server
and changes what some paths answer; every request path is appended to LOG.
Prints its port, then serves until SECONDS have passed.
    tamper_proxy.py UPSTREAM_URL LOG SECONDS [RULE ...]
RULE is flip=PATH (one byte of the answer changed), file=PATH=FILE (the
answer's body is FILE's bytes, status 200, whatever Range asked) or
gone=PATH (404). A rule holds for its path whatever query string follows,
as an attacker in the way changes every request for a resource."""
import http.server
import sys
import threading
import urllib.error
import urllib.request

from loopback_server import serve_for

upstream, log, seconds = sys.argv[1].rstrip("/"), sys.argv[2], float(sys.argv[3])
flipped, replaced, gone = set(), {}, set()
for rule in sys.argv[4:]:
    kind, _, rest = rule.partition("=")
    if kind == "flip":
        flipped.add(rest)
    elif kind == "file":
        path, _, name = rest.partition("=")
        replaced[path] = name
    elif kind == "gone":
        gone.add(rest)
    else:
        sys.exit("unknown rule " + rule)
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def resource(self):
        return self.path.split("?", 1)[0]

    def fetch(self):
        if self.resource() in gone:
            return 404, b"gone\n", []
        if self.resource() in replaced:
            with open(replaced[self.resource()], "rb") as f:
                return 200, f.read(), []
        request = urllib.request.Request(upstream + self.path)
        for name in ("Range", "Cache-Control", "User-Agent"):
            if self.headers.get(name):
                request.add_header(name, self.headers[name])
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                extra = [("Content-Range", answer.headers["Content-Range"])] \
                    if answer.headers.get("Content-Range") else []
                return answer.status, answer.read(), extra
        except urllib.error.HTTPError as error:
            return error.code, error.read(), []

    def do_GET(self):
        with log_lock, open(log, "a") as f:
            f.write(self.path + "\n")
        status, body, extra = self.fetch()
        if self.resource() in flipped and body:
            middle = len(body) // 2
            body = body[:middle] + bytes([body[middle] ^ 0x01]) + body[middle + 1:]
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


serve_for(Handler, seconds)
