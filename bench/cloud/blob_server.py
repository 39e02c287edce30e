"""Local blob server for the benchmark: GET streams a file, PUT reads the body and drops it.

Usage: blob_server.py FILE PORT_FILE -- binds 127.0.0.1 on a free port and writes the port
to PORT_FILE once it listens.
"""
import http.server
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    blob = ""

    def do_GET(self):
        size = os.path.getsize(self.blob)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        with open(self.blob, "rb") as f:
            self.connection.sendfile(f)

    def do_PUT(self):
        left = int(self.headers.get("Content-Length", "0"))
        while left > 0:
            piece = self.rfile.read1(min(left, 1 << 20))
            if not piece:
                break
            left -= len(piece)
        body = b'{"ok":true}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    Handler.blob = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[2], "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
