#!/usr/bin/env python3
"""A loopback HTTP server that answers headers and then holds the body back,
for the paths named on the command line; everything else comes from ROOT.
Prints its port, then serves until SECONDS have passed.
    stall_server.py ROOT SECONDS /manifest.txt [/client/x ...]"""
import http.server
import sys
import time

from loopback_server import serve_for

root, seconds, stalled = sys.argv[1], float(sys.argv[2]), set(sys.argv[3:])


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path in stalled:
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(seconds)
            return
        super().do_GET()


serve_for(Handler, seconds)
