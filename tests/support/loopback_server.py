"""The start and end of the loopback servers of the tests."""
import http.server
import os
import socketserver
import threading


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve_for(handler, seconds):
    """Serves on 127.0.0.1 on a free port, prints the port, and ends the
    process when SECONDS have passed."""
    server = Server(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    threading.Timer(seconds, lambda: os._exit(0)).start()
    server.serve_forever()
