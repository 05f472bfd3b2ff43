#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: fuzz/<folder>/corpus/<target>/<name>.

The seeds are kept in the repository; run this again after changing it. Besides small inputs of
each reader's usual forms, every target gets inputs of 64 KiB and more, so that the fuzz run starts
beyond the codec's 1 KiB chunks and 8 KiB staging buffer, the cookie reader's 4 KiB reads and
whatever buffer a reader may get later. The fuzz run (scripts/test.sh) allows inputs up to
128 KiB, so no seed is larger.
"""

import base64
import pathlib
import random
import shutil

ROOT = pathlib.Path(__file__).resolve().parent
MAX_SEED = 128 * 1024
LONG = 70_000  # bytes of text in a long seed, before any escaping

HIRAGANA = "".join(chr(c) for c in range(0x3041, 0x3094))
KATAKANA = "".join(chr(c) for c in range(0x30A1, 0x30F7))
KANJI = "日本語漢字検索表示変換文字列送信受信完了全体更新開始時間通信待数設定環境保存名前付"
HALF_WIDTH = "".join(chr(c) for c in range(0xFF61, 0xFFA0))
ASCII = "".join(chr(c) for c in range(0x20, 0x7F))


def cycle(chars, length):
    """The characters one after another until the text holds length characters."""
    return (chars * (length // len(chars) + 1))[:length]


def mixed(length, rng, half_width=True):
    kinds = [HIRAGANA, KATAKANA, KANJI, ASCII] + ([HALF_WIDTH] if half_width else [])
    out = []
    size = 0
    while size < length:
        kind = rng.choice(kinds)
        word = "".join(rng.choice(kind) for _ in range(rng.randint(1, 40)))
        out.append(word)
        size += len(word)
    return "".join(out)[:length]


def escape(data: bytes) -> bytes:
    return b"".join(b"%%%02X" % b for b in data)


def form(pairs):
    return b"&".join(name + b"=" + value for name, value in pairs)


class Fdp:
    """Bytes that LLVM's FuzzedDataProvider reads back as the values given, in the order given:
    strings from the front (a backslash doubled, each ended by a backslash and another byte),
    integers and booleans from the back."""

    def __init__(self):
        self.front = bytearray()
        self.back = []  # in the order they are consumed

    def string(self, text: bytes):
        self.front += text.replace(b"\\", b"\\\\") + b"\\x"
        return self

    def integer(self, value, low, high):
        span = high - low
        value -= low
        digits = []
        offset = 0
        while (span >> offset) > 0 and offset < 64:
            digits.append(0)
            offset += 8
        # The first byte consumed is the most significant one.
        for k in range(len(digits)):
            digits[len(digits) - 1 - k] = (value >> (8 * k)) & 0xFF
        self.back += digits
        return self

    def boolean(self, value):
        return self.integer(1 if value else 0, 0, 255)

    def char(self, letter):
        return self.integer(ord(letter) - 128 if ord(letter) >= 128 else ord(letter), -128, 127)

    def maybe(self, text):
        self.boolean(text is not None)
        if text is not None:
            self.string(text)
        return self

    def bytes(self) -> bytes:
        return bytes(self.front) + bytes(reversed(self.back))


def seeds_codec(rng):
    kana_utf8 = cycle(HIRAGANA + KATAKANA, LONG // 3).encode("utf-8")
    yield "small-utf8", b"a=%E3%81%82&b=+%u3042&c=%zz%4&d=x%0D%0Ay"
    yield "small-euc", b"name=%A4%A2%A4%A4&v=\xa4\xa6\x8e\xb1\x8f\xb0\xa1"
    yield "small-jis", b"%1B%24B%24%22%24%24%1B%28Babc&\x1b$B$&$($*\x1b(B"
    yield "small-sjis", "あいう ｱｲｳ 漢字\r\nx\ry\n".encode("cp932")
    yield "long-utf8-kana-raw", kana_utf8
    yield "long-utf8-kana-escaped", escape(cycle(HIRAGANA, 7_800).encode("utf-8"))
    yield "long-utf8-kanji-raw", cycle(KANJI, LONG // 3).encode("utf-8")
    yield "long-euc-mixed-raw", mixed(38_000, rng).encode("euc_jp")
    yield "long-euc-escaped", escape(cycle(KATAKANA, 12_000).encode("euc_jp"))
    yield "long-jis-mixed-raw", mixed(38_000, rng, half_width=False).encode("iso2022_jp")
    yield "long-sjis-mixed-lines", "\r\n".join(
        mixed(rng.randint(10, 3000), rng) for _ in range(60)
    ).encode("cp932")[:LONG]
    yield "long-ascii-form", form(
        (b"f%d" % k, cycle(ASCII, rng.randint(1, 3000)).encode("ascii").replace(b"&", b"%26"))
        for k in range(60)
    )[:LONG]
    yield "long-wide-escapes", b"".join(b"%%u%04X" % ord(c) for c in cycle(KANJI + HIRAGANA, 12_000))
    # Ill-formed UTF-8 of every kind: lead bytes without their continuation, overlong forms,
    # surrogates, code points above U+10FFFF, bytes that never begin a character, among kana.
    broken = [b"\xc3", b"\xe3\x81", b"\xf0\x9f\x98", b"\xc0\x8d\xc0\x8a", b"\xe0\x80\xaf",
              b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\x80", b"\xbf", b"\xfe\xff",
              "😀€é".encode("utf-8")]
    yield "small-utf8-ill-formed", (b"a=%C3abc&b=%E3%81xyz&c=%F0%9F%98%80ok&d=%C0%8D%C0%8A"
                                    b"&e=%ED%A0%80&f=a%F1%80%80%E1%80%C2b%80c%80%BFd")
    pieces = [rng.choice(broken) if rng.random() < 0.3 else
              "".join(rng.choice(HIRAGANA + KANJI) for _ in range(rng.randint(1, 30))).encode()
              for _ in range(5000)]
    yield "long-utf8-ill-formed-raw", b"".join(pieces)[:LONG]
    yield "long-utf8-ill-formed-escaped", escape(b"".join(pieces)[:LONG // 3])


def seeds_settings(rng):
    defaults = (ROOT.parent / "tests/app/data/defaults.ini").read_bytes()
    yield "defaults", defaults.replace(b"@WORKING_FOLDER@", b"/tmp/logs")
    yield "unknown-keys", b"CloseSync=0\nFoo=1\r\nBar\n=3\nLogLimit=-5\nTraceDescriptions=zz\n"
    long_dir = "/tmp/" + cycle("ログ" + KANJI, LONG // 2)
    yield "long-values", (
        "LogRootDir=%s\r\nResultFileName=%s.txt\r\nTraceAutoLog=%s\r\n"
        % (long_dir, cycle(KANJI, 5000), cycle(ASCII, 5000))
    ).encode("cp932")
    yield "many-lines", b"".join(
        b"Key%d=%d\r\n" % (k, rng.randint(0, 1 << 31)) for k in range(7000)
    )[:MAX_SEED]


def seeds_command_line(rng):
    yield "settings", b"-p Quorvix.ini"
    yield "quoted", b'"-p" "a b.ini" -home http://127.0.0.1/ x\\"y'
    yield "arguments", b"-p\0/tmp/a b.ini\0-home\0http://localhost/"
    yield "long-argument", b"-p \"" + cycle("設定" + KANJI, LONG // 2).encode("cp932") + b'"'
    yield "many-arguments", b"\0".join(b"-x%d" % k for k in range(12000))[:MAX_SEED]


def seeds_batch_command_line(rng):
    yield "pages", b"--out\0out dir\0--jobs\0004\0http://127.0.0.1:8080/\0about:blank"
    yield "every-option", (b"-p\0my.ini\0-xdg\0--out=o\0--settle=0\0--timeout\0007\0"
                           b"--budget=1500\0--jobs=64\0--\0--not-an-option\0http://a/")
    yield "standard-input", b"-\0\0# pages\nhttp://a/\n\n  https://b/x?y  \r\ndata:text/html,x\n"
    yield "line-breaks", b"--jobs\0a\nb\0http://a/\0-\0\0http://c/\nnot a url\n"
    yield "usage-errors", b"--jobs\0many\0example.com\0-home\0http://a/\0-\0-"
    yield "repeat-options", (b"--runs\0003\0--retries=2\0--shard\0002/5\0--max-requests\00040\0"
                             b"--max-bytes=2000000\0--baseline\0last\0--max-regress=15\0"
                             b"--junit\0j.xml\0--throttle\000300,1600,750\0--windows-per-browser"
                             b"\0002\0http://a/")
    yield "repeat-errors", (b"--shard\0004/3\0--throttle\0dial-up\0--runs\0000\0--max-bytes\0-1\0"
                            b"--throttle=1,2\0--shard=1/\0--compare\0http://a/")
    # Many URLs, and one long one with characters from the web, past any buffer a reader may get.
    yield "many-urls", b"\0".join(b"http://127.0.0.1/p%d" % k for k in range(9000))[:MAX_SEED]
    yield "long-url", b"http://a/?q=" + cycle(KANJI + HALF_WIDTH + ASCII, LONG // 3).encode("utf-8")
    yield "long-input", b"-\0\0" + b"\n".join(
        b"http://127.0.0.1/" + cycle(ASCII, 300).encode() for _ in range(300))[:MAX_SEED - 3]


def seeds_batch_baseline(rng):
    page = (b'{"url": "http://a/", "status": "ok", "totalMs": 300, "frames": ['
            b'{"index": 0, "totalMs": 40, "url": "http://a/f"},'
            b'{"late": true, "totalMs": 900, "url": "http://a/late"}]}')
    har = (b'{"log": {"pages": [{"id": "Mirelo00/page_1", "title": "A", "_url": "http://a/",'
           b'"pageTimings": {"onLoad": 280.5}}], "entries": [{"pageref": "Mirelo00/page_1",'
           b'"request": {"url": "http://a/x"}}]}}')
    yield "summary", b'{"har": "run.har", "pages": [' + page + b']}'
    yield "summary-and-archive", b'{"har": "run.har", "pages": [' + page + b']}\0' + har
    yield "archive", har
    yield "odd-members", (b'{"pages": [{"url": 3, "totalMs": "x", "frames": [1, {"late": 1}]},'
                          b'{"totalMs": 1e300, "frames": {}}], "har": "../x"}\0{"log": []}')
    yield "huge-times", b'{"log": {"pages": [{"id": "p", "pageTimings": {"onLoad": 1e308}}]}}'
    yield "control-texts", (b'{"pages": [{"url": "http://a/\\u0001\\t\\n", "totalMs": 1,'
                            b'"frames": [{"index": -1, "totalMs": 2, "url": "\\u0000"}]}]}')
    # Many pages, past any buffer a reader may get.
    yield "many-pages", (b'{"pages": [' + b",".join(
        b'{"url": "http://127.0.0.1/p%d", "totalMs": %d, "frames": [{"index": 0, "totalMs": %d,'
        b' "url": "http://127.0.0.1/f%d"}]}' % (k, rng.randint(0, 5000), rng.randint(0, 900), k)
        for k in range(1000)) + b"]}")


def seeds_variable_lists(rng):
    yield "form", b"a=1&b=2&c&=x&d=%E3%81%82"
    yield "cookies", b"a=1; b=2; c; =x; d=v;"
    yield "long-form", form(
        (b"n%d" % k, escape(mixed(rng.randint(1, 800), rng).encode("utf-8"))) for k in range(40)
    )[:MAX_SEED]
    yield "long-cookies", b"; ".join(
        b"c%d=%s" % (k, cycle(ASCII.replace(";", ""), rng.randint(1, 4000)).encode("ascii"))
        for k in range(30)
    )[:MAX_SEED]
    yield "long-value", b"big=" + cycle(HIRAGANA, LONG // 3).encode("cp932")


def cookie_record(name, value, domain):
    return b"\n".join([name, value, domain, b"1536", b"2147483647", b"30000000",
                       b"1073741824", b"29000000", b"*"]) + b"\n"


def seeds_cookie_file(rng):
    yield "record", cookie_record(b"id", b"abc", b"127.0.0.1/")
    yield "url-and-entry", b"http://127.0.0.1:8080/a/b.html?x=1\nCookie:user@127.0.0.1/a/"
    yield "cookie-string", b"a=1; b=2;c=3;  d"
    yield "long-records", b"".join(
        cookie_record(b"n%d" % k, cycle(ASCII, rng.randint(1, 6000)).encode("ascii"),
                      b"localhost/path/")
        for k in range(20)
    )[:MAX_SEED]
    yield "long-value", cookie_record(b"big", cycle(KANJI, LONG // 3).encode("utf-8"), b"a/")


def seeds_set_cookie(rng):
    yield "full", (b"id=x y; Path=/p; Domain=.example.jp; Expires=Wed, 21 Oct 2015 07:28:00 GMT; "
                   b"HttpOnly; secure; SameSite=Lax; Max-Age=60")
    yield "expired", b"a=; expires=Fri, 31 Dec 1999 23:59:59 GMT;"
    yield "dates", b"; ".join(b"Expires=" + d for d in (
        b"Wednesday, 21-Oct-15 07:28:00 GMT", b"Wed Oct 21 07:28:00 2015", b"21 oct 2015 7:28:0",
        b"\"Wed, 21 Oct 2015 07:28:00 GMT\"", b"Sat, 31 Dec 2016 23:59:60 GMT",
        b"Thu, 29 Feb 2001 00:00:00 GMT", b"Mon, 01 Jan 1601 00:00:00 GMT", b"Fri, 31 Dec 9999"))
    yield "odd", b"a\x01=\"x; y\"\r\n; pAtH=/\x7f; MAX-AGE=-99999999999999999999; Domain=; =;"
    yield "date-only", b"Sun, 19-Dec-04 06:12:00 GMT"
    # Past any buffer: a long value, many attributes, long runs of digits in a date.
    yield "long-value", b"big=" + cycle(ASCII.replace(";", ""), LONG).encode("ascii") + b"; Path=/"
    yield "many-attributes", (b"a=1" + b"".join(
        rng.choice([b"; Path=/p", b"; Expires=Wed, 21 Oct 2015 07:28:00 GMT", b"; Max-Age=5",
                    b"; Secure", b"; Domain=x.jp", b"; SameSite=None"])
        for _ in range(6000)))[:MAX_SEED]
    yield "long-digits", b"a=1; Expires=Wed, " + b"7" * LONG + b" Oct 2015 07:28:00"


def navigation_record(url, post, charset, cookie, title=None, doc_charset=None, frame=None):
    f = Fdp()
    f.string(url).boolean(frame is None).string(frame or b"").string(b"Content-Type: x\r\n")
    f.string(post).char(charset).maybe(cookie)
    f.boolean(True)  # a document
    for text in (title, doc_charset, b"SSL", b"1234", b"text/html", b"03/15/2004 12:00:00",
                 url[:64]):
        f.maybe(text)
    f.boolean(True).maybe(frame)  # a parent window with the frame's name
    f.integer(0xFFFF, 0, 0xFFFF).boolean(True)  # every trace item, decoded
    f.integer(2, 1, 6)  # a click two levels deep
    return f.bytes()


def seeds_navigation_record(rng):
    yield "small", navigation_record(b"http://a/p?x=%E3%81%82&y=1", b"a=1&b=%A4%A2", "U",
                                     b"k=v", b"title", b"utf-8")
    kana = escape(cycle(HIRAGANA, 12_000).encode("utf-8"))
    yield "long-utf8-post", navigation_record(b"http://a/form", kana, "U", None, b"t", b"utf-8")
    yield "long-euc-arguments", navigation_record(
        b"http://a/p?q=" + escape(cycle(KANJI, 18_000).encode("euc_jp")), b"", "E", None,
        None, b"euc-jp", b"left")
    yield "long-jis-cookie", navigation_record(
        b"http://a/", b"x=1", "J",
        b"c=" + mixed(30_000, rng, half_width=False).encode("iso2022_jp"), None, b"iso-2022-jp")
    yield "long-title", navigation_record(b"http://a/", b"", "S", None,
                                          cycle(KANJI, 20_000).encode("utf-8"), b"shift_jis")


def event_sink(events, rng):
    """Input for the event-sink fuzzer: the set-up it reads first, then the events, each a tuple
    (kind, milliseconds later, dispatch, URL index, POST body) as far as the kind reads them."""
    f = Fdp()
    f.integer(rng.randint(0, 86_399_999), 0, 86_399_999).boolean(True)  # time of day, CloseSync
    f.boolean(True).boolean(False).boolean(True).boolean(False)  # the top document
    for k in range(4):  # each frame: its URL, then its document's flags
        f.integer(k, 0, 3).boolean(True).boolean(k == 1).boolean(False).boolean(False)
    for present in (True, True, False):  # frames in the top document's collection
        f.boolean(present)
    for event in events:
        kind, later = event[0], event[1]
        f.integer(later, 0, 90_000_000).integer(kind, 0, 11)
        if kind in (0, 1, 2, 3, 4, 5):
            which, url = event[2], event[3]
            f.integer(which, 0, 5).integer(url, 0, 5).integer(url, 0, 3)
        if kind in (0, 1):
            post = event[4]
            f.integer(0, -(1 << 31), (1 << 31) - 1).boolean(False).boolean(post is not None)
            if post is not None:
                f.string(post)
            f.boolean(True)
        elif kind == 6:
            f.integer(event[2], 0, 4)
        elif kind == 7:
            f.boolean(False)
    return f.bytes()


def seeds_event_sink(rng):
    # The top page (dispatch 4) with two frames: requests, responses, documents, the page table,
    # a click, a new window and the browser's end.
    page = [(0, 5, 4, 0, b"a=1"), (2, 40, 4, 0), (0, 3, 0, 1, None), (0, 3, 1, 1, None),
            (2, 30, 0, 1), (4, 60, 0, 1), (2, 30, 1, 1), (4, 60, 1, 1), (4, 90, 4, 0), (10, 1),
            (6, 500, 4), (7, 20), (8, 30)]
    yield "page-with-frames", event_sink(page, rng)
    busy = []
    for _ in range(64):
        which, url = rng.randint(0, 5), rng.randint(0, 3)
        busy.append(rng.choice([(0, rng.randint(0, 900), which, url, b"x"),
                                (2, rng.randint(0, 900), which, url),
                                (4, rng.randint(0, 900), which, url), (10, 0)]))
    yield "busy-frames", event_sink(busy, rng)
    yield "random-long", bytes(rng.getrandbits(8) for _ in range(LONG))


def timing_text(lines):
    """Lines of saved timing results: CP932 with CR LF, as the results file holds them."""
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def seeds_timing_table_reader(rng):
    top, rule, columns = "=" * 51, "-" * 51, "ﾌﾚｰﾑ\t全時間\t通信\tURL"
    late = "-" * 41 + "\t" + "-" * 10

    def table(url, frames, waiting):
        rows = [top, columns, rule, f"全体(完)\t{rng.randint(0, 99):2d}.{rng.randint(0, 999):03d}"
                f"\t 0.{rng.randint(0, 999):03d}\t{url}"]
        for i, frame in enumerate(frames):
            state = rng.choice("未受完")
            rows.append(f"[{i}]({state})\t 1.{rng.randint(0, 999):03d}\t 0.500\t{frame}")
            if rng.random() < 0.3:
                rows.append("\t\t受信完\t" + frame + "?moved")
        rows.append("---(未)\t 0.000\t 0.000\thttp://127.0.0.1/ad.html")
        rows.append(f"\t最大通信待数={waiting}")
        return rows

    frameset = table("http://127.0.0.1:8080/frameset.html",
                     ["http://127.0.0.1:8080/left.html", "http://localhost:8080/right.html"], 3)
    yield "frameset", timing_text(frameset + [late, "ﾌﾚｰﾑ(完)\t12.345\t 0.045\thttp://a/late.html",
                                              "\t\t展開完\thttp://a/done.html"])
    yield "late-entry-alone", timing_text([late, "ﾌﾚｰﾑ(受)\t 0.000\t 0.000\thttp://a/f.html"])
    yield "trace-log", timing_text(["----------", "[全体更新開始] : URL=http://a/", "DocTitle=ﾃｽﾄ",
                                    "TargetFrame=", "[ｺﾝﾃﾝﾂ展開完了] : URL=http://a/"])
    yield "broken-heading", timing_text([top, columns, "全体(完)\t 1.000\t 0.500\tu", rule,
                                         "[x](完)\t 1.000\t 1.000\tu", "\t最大通信待数=-1"])
    many = []
    while len("\r\n".join(many)) < LONG:
        frames = [f"http://127.0.0.1/{mixed(rng.randint(1, 30), rng)}" for _ in range(rng.randint(0, 6))]
        many += table(f"http://127.0.0.1/{mixed(rng.randint(1, 60), rng)}", frames,
                      rng.randint(0, 99))
    yield "many-tables-long", timing_text(many)
    yield "long-url", timing_text([top, columns, rule, "全体(完)\t 1.000\t 0.500\thttp://a/?q=" +
                                   cycle(KANJI + HALF_WIDTH + ASCII, LONG), "\t最大通信待数=1"])
    # The tracing shows a URL's control bytes as "\xHH": a row holding one as it is is none of its
    # rows, the shown form is. The first input once made the reader take such a line as a row.
    yield "control-bytes-in-url", base64.b64decode(
        "LS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0tLS0JLS0tLS0tLS0tLQ0KzNqw0SiO8ykJIDAuMDAw"
        "CSAwLjAwMAlodCiO8ykJIDAuMDAwCSAwLjAwMAlodHQpCAEAAAAAAAAJIDAuMDAwXQkgMC41MDAJdQ0KLT09PT09PT09"
        "PT09PT09PT09PT09PQ0KzNqw0QmRU46eCZFTjp6K1AmSypBNCVVSTA0KkVORzCiKrikJIDAuMDAwXQkgMC41MDAJdQ0K"
        "LS0NCg==")
    yield "shown-control-bytes", timing_text(
        [top, columns, rule, "全体(完)\t 1.000\t 0.500\thttp://a/\x01\r\n?q=\x7F",
         "[0](完)\t 1.000\t 0.500\thttp://a/\\x01\\r\\n", "[1](受)\t 0.000\t 0.000\thttp://a/\b\x00",
         "\t最大通信待数=2", late, "ﾌﾚｰﾑ(完)\t 1.000\t 0.500\thttp://a/\x1B[0m"])


def har_writer(url=b"http://127.0.0.1/p", body=None, content_type=b"", cookie=b"a=1; b=2",
               set_cookie=b"s=1; Path=/; Expires=Wed, 21 Oct 2015 07:28:00 GMT; HttpOnly",
               charset=b"utf-8", title=b"Title", frame=b"", keep=False,
               request_block=b"POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic eDp5\r\n",
               response_block=b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"):
    """Input for the archive fuzzer: a page and one entry, in the order the target reads them."""
    f = Fdp()
    f.boolean(keep).boolean(True)  # keep sensitive values, decode
    f.string(b"page_1").string(title).string(url)
    f.integer(1_079_343_012_000, -(1 << 63), (1 << 63) - 1)
    f.integer(1_079_343_012_100, -10_000_000_000_000, 10_000_000_000_000)
    f.string(b"POST" if body is not None else b"GET").string(url).string(request_block)
    f.string(content_type).string(cookie)
    f.maybe(body)
    f.string(response_block).string(set_cookie)
    f.integer(200, 0, 999)
    f.string(charset).string(frame)
    f.integer(12, -1, 1_000_000).integer(300, -1, 1_000_000)
    f.integer(3, 0, (1 << 32) - 1)  # dropped entries
    return f.bytes()


def multipart(boundary, parts):
    out = b""
    for name, filename, value in parts:
        out += b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"" + name + b"\""
        if filename is not None:
            out += b"; filename=\"" + filename + b"\"\r\nContent-Type: application/octet-stream"
        out += b"\r\n\r\n" + value + b"\r\n"
    return out + b"--" + boundary + b"--\r\n"


def seeds_har_writer(rng):
    form_type = b"application/x-www-form-urlencoded"
    yield "small-form", har_writer(body=b"word=%C6%FC%CB%DC&n=a+b%26c", content_type=form_type,
                                   charset=b"EUC-JP", keep=True)
    yield "small-get", har_writer(url=b"http://a/p?q=%E3%81%82&x#f", frame=b"left")
    yield "small-multipart", har_writer(
        body=multipart(b"----B1", [(b"t", None, "日本".encode()), (b"f", b"a.bin", b"\xff\x00")]),
        content_type=b"multipart/form-data; boundary=----B1")
    # Long texts: escaped Japanese bodies and arguments past the codec's chunks and staging
    # buffer, cookie and Set-Cookie lines, titles with bytes that are no UTF-8.
    yield "long-euc-form", har_writer(
        body=b"q=" + escape(cycle(KANJI, 9_000).encode("euc_jp")) + b"&r=1",
        content_type=form_type, charset=b"euc-jp")
    yield "long-utf8-arguments", har_writer(
        url=b"http://a/p?q=" + escape(mixed(6_000, rng).encode("utf-8")), charset=b"UTF-8")
    yield "long-sjis-raw-body", har_writer(
        body=mixed(20_000, rng).encode("cp932"), content_type=b"", charset=b"Shift_JIS")
    yield "long-binary-body", har_writer(
        body=bytes(rng.getrandbits(8) for _ in range(LONG)), content_type=b"image/png")
    yield "long-multipart", har_writer(
        body=multipart(b"xYz", [(b"a", None, cycle(HIRAGANA, 8_000).encode("utf-8")),
                                (b"b", b"big.bin", bytes(rng.getrandbits(8) for _ in range(40_000)))]),
        content_type=b"multipart/form-data; boundary=\"xYz\"")
    yield "long-cookies-and-title", har_writer(
        cookie=b"; ".join(b"c%d=%s" % (k, cycle(ASCII, 500).encode()) for k in range(60)),
        set_cookie=b"big=" + cycle(ASCII, 20_000).encode() + b"; Max-Age=3600; Secure",
        title=cycle(KANJI, 5_000).encode("utf-8") + b"\xff\xfe\xc0\x80",
        response_block=b"HTTP/1.1 200 OK\r\n" + b"".join(
            b"X-H%d: %s\r\n" % (k, cycle(ASCII, 400).encode()) for k in range(40)))
    yield "random-long", bytes(rng.getrandbits(8) for _ in range(LONG))


def har_body(body, content_type=b"text/plain", mime=b"text/plain", document=b"", as_text=False):
    """Input for the body fuzzer: the flag and texts it reads first, then the body's bytes."""
    f = Fdp()
    f.boolean(as_text)
    f.string(content_type).string(mime).string(document)
    return bytes(f.front) + body + bytes(reversed(f.back))


def seeds_har_body(rng):
    japanese = mixed(20_000, rng)
    yield "small-sjis", har_body("日本語ｶﾅ".encode("cp932"), b"text/plain; charset=Shift_JIS")
    yield "small-meta-euc", har_body(b"<meta charset=\"EUC-JP\">" + "日本".encode("euc_jp"),
                                     b"text/html", b"text/html")
    yield "small-json", har_body('{"k":"日本"}'.encode(), b"application/json", b"application/json")
    yield "small-windows-1252-text", har_body("“ú–{Œê".encode(), b"text/plain", b"text/plain",
                                              b"Shift_JIS", True)
    # Long bodies in each charset, past any chunk of the codec.
    yield "long-sjis-by-document", har_body(japanese.encode("cp932"), b"", b"text/plain",
                                            b"Shift_JIS")
    yield "long-euc", har_body(cycle(KANJI + HIRAGANA, 30_000).encode("euc_jp"),
                               b"text/csv; charset=euc-jp", b"text/csv")
    yield "long-jis", har_body(cycle(KANJI + KATAKANA, 20_000).encode("iso2022_jp"),
                               b"text/plain; charset=ISO-2022-JP", b"text/plain")
    yield "long-utf8-broken", har_body(japanese.encode("utf-8")[:60_001] + b"\xff\xc0\x80",
                                       b"text/plain; charset=utf-8", b"text/plain")
    yield "long-image", har_body(bytes(rng.getrandbits(8) for _ in range(LONG)), b"image/png",
                                 b"image/png")
    yield "random-long", bytes(rng.getrandbits(8) for _ in range(LONG))


def seeds_file_text(rng):
    """A slice byte (0: the whole text at once), then the file: trace lines with CR LF, LF only,
    lone CRs, CR LF pairs cut by a slice end, empty lines, long lines and random bytes."""
    trace = "".join(f"[全体更新開始] : URL=http://127.0.0.1:8080/p{i}.html\r\nDocTitle=ﾍﾟｰｼﾞ{i}\r\n"
                    for i in range(40)).encode("cp932")
    yield "trace-whole", b"\x00" + trace
    yield "trace-slice-1", b"\x01" + trace
    yield "trace-slice-7", b"\x07" + trace
    yield "mixed-ends", b"\x02" + b"a\r\nb\nc\rd\r\r\n\n\re\r"
    yield "only-ends", b"\x03" + b"\r\n\n\r" * 50
    yield "lead-byte-before-end", b"\x01" + b"\x81\r\n\x82\n\x83\r" * 20
    long_line = cycle(KANJI, 30_000).encode("cp932")
    yield "long-lines", b"\xff" + long_line + b"\r\n" + long_line[:50_000] + b"\n" + b"tail"
    yield "random-long", b"\x0d" + bytes(rng.choice(b"ab\r\n\x81") for _ in range(LONG))


def seeds_rules_file(rng):
    """A rules file, a NUL byte, then an archive of answers: every action and source, broken
    files, regular expressions that backtrack elsewhere, and long URLs and bodies."""
    rules = ('{"rules": [{"name": "解析", "match": {"url": "*://*/collect*", "methods": "GET, POST",'
             ' "resourceTypes": ["XHR", "Ping"], "frameName": "ad*", "scope": "frame"},'
             ' "action": {"kind": "block", "blockReason": "connectionRefused"}},'
             ' {"name": "re", "match": {"url": "^(a+)+b$", "urlKind": "regex"},'
             ' "action": {"kind": "delay", "delayMs": 800}},'
             ' {"name": "answer", "action": {"kind": "respond", "status": 203,'
             ' "headers": [{"name": "Content-Type", "value": "text/html; charset=Shift_JIS"}],'
             ' "bodyBase64": "gqCCog=="}},'
             ' {"name": "har", "action": {"kind": "respond", "source": "archive", "path": "/a.har",'
             ' "ignoredQuery": ["_"]}},'
             ' {"name": "hold", "enabled": false, "action": {"kind": "breakAtResponse",'
             ' "autoContinueSeconds": 30}}]}').encode("utf-8")
    archive = (b'{"log": {"entries": [{"request": {"method": "GET", "url": "http://127.0.0.1/a?x=1&_=0"},'
               b' "response": {"status": 200, "headers": [{"name": "Content-Length", "value": "5"}],'
               b' "content": {"text": "first"}}}, {"request": {"method": "GET",'
               b' "url": "http://127.0.0.1/a?_=9&x=1"}, "response": {"status": 404,'
               b' "content": {"text": "gqA=", "encoding": "base64"}}}]}}')
    yield "every-action", rules + b"\0" + archive
    yield "rules-only", rules
    yield "broken-word", b'{"rules": [{"action": {"kind": "explode"}}]}\0{"log": {}}'
    yield "broken-regex", b'{"rules": [{"match": {"url": "(", "urlKind": "regex"}, "action": {"kind": "block"}}]}'
    yield "not-json", b'{"rules": [\0{"log": {"entries": ['
    long_url = b"http://127.0.0.1/" + b"a" * LONG
    yield "long-url", rules + b"\0" + long_url
    body = mixed(20_000, rng).encode("utf-8").replace(b"\\", b"").replace(b'"', b"")
    yield "long-body", (b'{"rules": [{"name": "big", "action": {"kind": "respond", "body": "' + body +
                        b'"}}]}\0' + archive)
    entries = b", ".join(b'{"request": {"method": "GET", "url": "http://127.0.0.1/p%d?_=%d"},'
                         b' "response": {"status": 200, "content": {"text": "%d"}}}' % (i, i, i)
                         for i in range(800))
    yield "many-entries", rules + b'\0{"log": {"entries": [' + entries + b"]}}"


TARGETS = {
    ("codec", "fuzz_codec"): seeds_codec,
    ("app", "fuzz_settings_reader"): seeds_settings,
    ("app", "fuzz_command_line"): seeds_command_line,
    ("batch", "fuzz_batch_command_line"): seeds_batch_command_line,
    ("batch", "fuzz_batch_baseline"): seeds_batch_baseline,
    ("editing", "fuzz_variable_lists"): seeds_variable_lists,
    ("store", "fuzz_cookie_file"): seeds_cookie_file,
    ("store", "fuzz_set_cookie"): seeds_set_cookie,
    ("trace", "fuzz_navigation_record"): seeds_navigation_record,
    ("trace", "fuzz_event_sink"): seeds_event_sink,
    ("trace", "fuzz_timing_table_reader"): seeds_timing_table_reader,
    ("har", "fuzz_har_writer"): seeds_har_writer,
    ("rules", "fuzz_rules_file"): seeds_rules_file,
    ("har", "fuzz_har_body"): seeds_har_body,
    ("platform", "fuzz_file_text"): seeds_file_text,
}


def main():
    for (folder, target), make in TARGETS.items():
        out = ROOT / folder / "corpus" / target
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        rng = random.Random(target)
        for name, data in make(rng):
            assert len(data) <= MAX_SEED, (target, name, len(data))
            (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
