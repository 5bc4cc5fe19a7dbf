#!/usr/bin/env python3
"""A web server for the web-picture tests, on 127.0.0.1 and a free port.

Prints the port on its first line, then serves until its standard input
closes or 120 seconds pass, whichever comes first. Pages:
  /page.htm     pictures of 19 KB, exactly 20 KB, 20 KB + 1 byte and 300 KB
                (the last one twice), a missing one (404), one that is not a
                picture, and one the page's script adds after loading
  /stuck.htm    a page that never finishes (its body stops half-way)
  /hog.htm      a page whose script takes 3 GB and that does not finish for 30 s
  /missing.htm  404
Pictures are BMP files of exact sizes (zero bytes after the pixels).
"""
import http.server
import os
import socketserver
import struct
import sys
import threading
import time


def bmp(size, colour):
    width, height = 64, 48
    row = width * 3
    pixels = bytes(colour) * (width * height)
    header_size = 54
    body = pixels + b"\0" * max(0, size - header_size - len(pixels))
    total = header_size + len(body)
    assert total == size, (total, size)
    return (b"BM" + struct.pack("<IHHI", total, 0, 0, header_size) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 2835, 2835, 0, 0) + body)


PICTURES = {
    "/p19k.bmp": bmp(19 * 1024, (0, 0, 255)),        # red (BGR)
    "/p20k.bmp": bmp(20 * 1024, (0, 255, 0)),        # green
    "/p20k1.bmp": bmp(20 * 1024 + 1, (255, 0, 0)),   # blue
    "/p300k.bmp": bmp(300 * 1024, (0, 255, 255)),    # yellow
    "/late.bmp": bmp(40 * 1024, (255, 0, 255)),      # magenta, added by script
    "/wide.bmp": bmp(41 * 1024, (255, 255, 0)),      # cyan, chosen from a srcset
    "/source.bmp": bmp(42 * 1024, (128, 128, 128)),  # grey, from a <picture> source
    "/target.bmp": bmp(43 * 1024, (0, 128, 255)),    # orange, behind a redirect
}

# Pictures the browser loads from another address than the img's src: a
# srcset candidate, a <picture> source, and a redirect (whose data WebKitGTK
# does not hand over whole).
MODERN = b"""<!DOCTYPE html><html><body>
<img srcset="wide.bmp 1x" src="narrow-missing.bmp">
<picture><source srcset="source.bmp"><img src="fallback-missing.bmp"></picture>
<img src="moved.bmp">
</body></html>"""

# Takes 128 MB at a time (written, so the pages are really held) up to 3 GB;
# the body stops half-way (after enough bytes for the browser to start), so the page does not finish while the test waits
# unless its process ends.
HOG = b"""<!DOCTYPE html><html><body><script>
var held = [];
function take() {
  for (var k = 0; k < 4; ++k) { var b = new Uint8Array(32 * 1024 * 1024); b.fill(held.length + 1); held.push(b); }
  if (held.length < 96) setTimeout(take, 5);
}
take();
</script>""" + b"<!-- " + b"-" * 4096 + b" -->"

PAGE = b"""<!DOCTYPE html><html><body style="background:#333">
<img src="p19k.bmp"><img src="p20k.bmp"><img src="p20k1.bmp"><img src="p300k.bmp">
<img src="/p300k.bmp"><img src="missing.bmp"><img src="notapicture.bmp">
<script>window.addEventListener('load', function () {
  setTimeout(function () { var i = document.createElement('img'); i.src = 'late.bmp';
    document.body.appendChild(i); }, 300); });</script>
</body></html>"""

# A page of 400 pictures of 25 KB, red, green and blue in turn.
MANY = (b"<!DOCTYPE html><html><body style='background:#333'>" +
        b"".join(b"<img src='many/%d.bmp' width='16' height='12'>" % i for i in range(400)) + b"</body></html>")
MANY_COLOURS = [(0, 0, 255), (0, 255, 0), (255, 0, 0)]  # BGR: red, green, blue

NOT_A_PICTURE = b"this is text, not a picture " * 1000


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, ctype, body):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/page.htm":
            self.send(200, "text/html", PAGE)
        elif path == "/many.htm":
            self.send(200, "text/html", MANY)
        elif path.startswith("/many/") and path.endswith(".bmp") and path[6:-4].isdigit():
            n = int(path[6:-4])
            self.send(200, "image/bmp", bmp(25 * 1024 + n, MANY_COLOURS[n % 3]))
        elif path == "/hog.htm":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(HOG)
            self.wfile.flush()
            time.sleep(30)
        elif path == "/modern.htm":
            self.send(200, "text/html", MODERN)
        elif path == "/moved.bmp":
            self.send_response(302)
            self.send_header("Location", "/target.bmp")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path in PICTURES:
            self.send(200, "image/bmp", PICTURES[path])
        elif path == "/notapicture.bmp":
            self.send(200, "image/bmp", NOT_A_PICTURE)
        elif path == "/stuck.htm":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<html><body><img src='p300k.bmp'>")
            self.wfile.flush()
            time.sleep(30)  # bounded: the page never completes within a test
        else:
            self.send(404, "text/html", b"<html><body>not here</body></html>")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    time.sleep(120)
    os._exit(0)


if __name__ == "__main__":
    main()
