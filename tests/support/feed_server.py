#!/usr/bin/env python3
"""A loopback HTTP server for the news-feed tests.

Listens on 127.0.0.1 at a free port, prints "PORT <n>" on its first line of
output and serves until its standard input closes or --lifetime seconds
have passed, whichever comes first. Every slow answer is bounded too.
With --log FILE, the path of every request is appended to FILE as it comes.

Paths:
  /rss2.xml /rss1.xml /atom.xml   the three kinds of feed
  /redirect/<n>                   a chain of n redirects ending at /rss2.xml
  /to-file /to-ftp                a redirect to a file: or ftp: address
  /404 /500                       error statuses (with an RSS body)
  /never                          accepts, reads the request, never answers
  /drip                           an RSS feed one byte a second
  /huge                           a 100 MB body (Content-Length says so)
  /garbage                        bytes that are not XML
  /wrong-root                     well-formed XML that is not a feed
  /headers                        an RSS feed whose title and description echo the request's headers
  /cookie-set -> /cookie-check    sets a cookie, redirects, and checks it came back
  /long                           an RSS feed of 400,000 items (about 13 MB, below the body limit)
  /endless                        an RSS feed whose body never ends (chunked, no length)
  /endless-after/<n>              404 for its first n requests, /endless from then on
  /sized/<n>                      n bytes (byte i is i % 251), chunked, no length announced
  /not-xml-article                an RSS feed whose item description is HTML that is not XML
"""
import argparse
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RSS2 = b"""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Loopback RSS 2.0</title><description>Two items</description>
<item><title>First item</title><link>http://127.0.0.1/first</link><description>One</description>
<pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate></item>
<item><title>Second item</title><link>http://127.0.0.1/second</link><description>Two</description></item>
</channel></rss>
"""
RSS1 = b"""<?xml version="1.0" encoding="ISO-8859-1"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
 xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel rdf:about="http://127.0.0.1/"><title>Loopback RSS 1.0 caf\xe9</title><description>RDF</description></channel>
<item rdf:about="http://127.0.0.1/a"><title>RDF item</title><link>http://127.0.0.1/a</link>
<dc:date>2004-01-02T03:04:05Z</dc:date></item>
</rdf:RDF>
"""
ATOM = b"""<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>Loopback Atom</title><subtitle>Entries</subtitle>
<entry><title>Atom entry</title><link href="http://127.0.0.1/atom1"/><updated>2005-07-31T12:29:29Z</updated>
<summary>Summary</summary></entry></feed>
"""
LIFETIME_CAP = 600
REQUEST_LOG = None
COUNTS = {}
COUNTS_LOCK = threading.Lock()


def count_request(path):
    """How many requests for `path` came before this one; logs this one."""
    with COUNTS_LOCK:
        n = COUNTS.get(path, 0)
        COUNTS[path] = n + 1
        if REQUEST_LOG:
            REQUEST_LOG.write(path + "\n")
            REQUEST_LOG.flush()
        return n


def long_feed(items=400000):
    parts = [b'<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel><title>Long feed</title>'
             b'<description>Many items</description>\n']
    for i in range(items):
        parts.append(b"<item><title>%d</title></item>\n" % (i + 1))
    parts.append(b"</channel></rss>\n")
    return b"".join(parts)


LONG = None
# A short article whose description has a <br>, an unclosed <img>, &nbsp;
# and &mdash; (HTML, not XML), escaped in the feed as feeds do.
NOT_XML_ARTICLE = b"""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Article feed</title>
<item><title>Article title</title><link>http://127.0.0.1/article</link>
<description>First line&lt;br&gt;Second&amp;nbsp;line &amp;mdash; the end&lt;img src="missing.png"&gt;</description></item>
</channel></rss>
"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, ctype="application/rss+xml", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, headers=()):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()

    def do_GET(self):
        p = self.path
        before = count_request(p)
        if p.startswith("/endless-after/"):
            p = "/endless" if before >= int(p.rsplit("/", 1)[1] or 0) else "/404"
        if p == "/rss2.xml":
            self.send_body(RSS2)
        elif p == "/rss1.xml":
            self.send_body(RSS1)
        elif p == "/atom.xml":
            self.send_body(ATOM, ctype="application/atom+xml")
        elif p.startswith("/redirect/"):
            n = int(p.rsplit("/", 1)[1] or 0)
            self.redirect("/rss2.xml" if n <= 0 else "/redirect/%d" % (n - 1))
        elif p == "/to-file":
            self.redirect("file:///etc/passwd")
        elif p == "/to-ftp":
            self.redirect("ftp://127.0.0.1/feed.xml")
        elif p == "/404":
            self.send_body(RSS2, status=404)
        elif p == "/500":
            self.send_body(RSS2, status=500)
        elif p == "/never":
            # Hold the connection without a word until the client goes (bounded).
            self.close_connection = True
            self.connection.settimeout(1.0)
            deadline = time.time() + 120
            while time.time() < deadline:
                try:
                    if not self.connection.recv(1):
                        return
                except OSError as e:
                    if "timed out" not in str(e):
                        return
        elif p == "/drip":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.send_header("Content-Length", str(len(RSS2)))
            self.end_headers()
            try:
                for i in range(min(len(RSS2), 120)):
                    self.wfile.write(RSS2[i:i + 1])
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                return
        elif p == "/huge":
            self.close_connection = True
            size = 100 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"<rss>" + b" " * 65531
            try:
                sent = 0
                while sent < size:
                    self.wfile.write(chunk)
                    sent += len(chunk)
            except OSError:
                return
        elif p == "/long":
            global LONG
            if LONG is None:
                LONG = long_feed()
            self.send_body(LONG)
        elif p == "/endless":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"<item><title>" + b"x" * 65000 + b"</title></item>"
            framed = b"%x\r\n%s\r\n" % (len(chunk), chunk)
            try:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(b"<rss><channel>"), b"<rss><channel>"))
                deadline = time.time() + 120
                while time.time() < deadline:
                    self.wfile.write(framed)
            except OSError:
                return
        elif p.startswith("/sized/"):
            self.close_connection = True
            size = int(p.rsplit("/", 1)[1] or 0)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = bytes(i % 251 for i in range(251)) * 256  # whole periods, so blocks join up
            try:
                sent = 0
                while sent < size:
                    piece = block[:min(len(block), size - sent)]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    sent += len(piece)
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                return
        elif p == "/not-xml-article":
            self.send_body(NOT_XML_ARTICLE)
        elif p == "/garbage":
            self.send_body(bytes(range(256)) * 8, ctype="application/octet-stream")
        elif p == "/wrong-root":
            self.send_body(b"<?xml version='1.0'?><html><body>Not a feed</body></html>", ctype="text/html")
        elif p == "/headers":
            def esc(s):
                return (s or "").replace("&", "&amp;").replace("<", "&lt;")
            title = esc(self.headers.get("User-Agent"))
            desc = "Accept=%s|Content-Type=%s|Proxy=%s" % (
                esc(self.headers.get("Accept")), esc(self.headers.get("Content-Type")),
                esc(self.headers.get("Via")))
            body = ("<rss><channel><title>%s</title><description>%s</description></channel></rss>" % (title, desc))
            self.send_body(body.encode("utf-8"))
        elif p == "/cookie-set":
            self.redirect("/cookie-check", headers=[("Set-Cookie", "feedtest=yes; Path=/")])
        elif p == "/cookie-check":
            ok = "feedtest=yes" in (self.headers.get("Cookie") or "")
            self.send_body(b"<rss><channel><title>cookie %s</title></channel></rss>" % (b"kept" if ok else b"lost"))
        else:
            self.send_body(b"not here", status=404, ctype="text/plain")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lifetime", type=float, default=300)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--ignore-stdin", action="store_true", help="serve for --lifetime seconds whatever stdin does")
    ap.add_argument("--log", help="append the path of every request to this file")
    args = ap.parse_args()
    global REQUEST_LOG
    if args.log:
        REQUEST_LOG = open(args.log, "a")
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def watch_stdin():
        try:
            sys.stdin.buffer.read()
        except Exception:
            pass
        os._exit(0)

    if not args.ignore_stdin:
        threading.Thread(target=watch_stdin, daemon=True).start()
    time.sleep(min(args.lifetime, LIFETIME_CAP))
    os._exit(0)


if __name__ == "__main__":
    main()
