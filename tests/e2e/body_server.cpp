/*
 * Builds an HTTP server on the local machine: the constructor registers the routes, binds a free
 * port and leaves the listening to a thread of its own. The fixed routes answer with bodies made
 * once at that time, while /events writes its body for as long as the client stays. The script
 * pages get the address of the WebSocket echo pasted into their text, so the echo must exist
 * before the routes are built. The destructor stops the server and waits for the thread.
 */
#include "e2e/body_server.h"

#include <httplib.h>

#include <thread>

#include "e2e/local_server.h"

namespace {

// "日本語ｶﾅ" in each charset.
const char kShiftJis[] = "\x93\xFA\x96\x7B\x8C\xEA\xB6\xC5";
// Half-width katakana take two bytes here, 0x8E and then the byte Shift_JIS uses: B6 becomes 8E
// B6.
const char kEucJp[] = "\xC6\xFC\xCB\xDC\xB8\xEC\x8E\xB6\x8E\xC5";
// ISO-2022-JP has no half-width katakana: the full-width ones.
const char kIso2022Jp[] = "\x1B\x24\x42\x46\x7C\x4B\x5C\x38\x6C\x25\x2B\x25\x4A\x1B\x28\x42";

const std::string& Pixel() {
    // The length is passed because the data holds zero bytes, where a plain C string would end.
    static const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
        "IDATx\x9c"
        "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae"
        "B`\x82",
        67);
    return png;
}

}  // namespace

// Defined here so that the header needs no httplib; constructor and destructor must therefore stay
// in this file.
struct BodyServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

const std::string& BodyServer::Japanese() {
    static const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB6\xEF\xBE\x85";
    return text;
}

std::string BodyServer::AllBytes() {
    std::string bytes;
    // The counter is an int because an 8-bit one could never reach 256 and end the loop.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

BodyServer::BodyServer() : impl_(std::make_unique<Impl>()) {
    httplib::Server& s = impl_->server;
    // The handler outlives the constructor, so it holds its own copy of the body; the type stays a
    // bare pointer and must be a literal.
    auto fixed = [&s](const char* path, std::string body, const char* type) {
        s.Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
    };
    fixed("/sjis.txt", kShiftJis, "text/plain; charset=Shift_JIS");
    fixed("/euc.html",
          std::string("<!DOCTYPE html><html><head><meta charset=\"EUC-JP\"><title>e</title>"
                      "</head><body>") +
              kEucJp + "</body></html>",
          "text/html");
    fixed("/jis.txt", kIso2022Jp, "text/plain; charset=ISO-2022-JP");
    fixed("/utf8.json", "{\"text\":\"" + Japanese() + "\"}", "application/json");
    fixed("/pixel.png", Pixel(), "image/png");
    // A Shift_JIS page that fetches text naming no charset: read in the page's.
    fixed("/sjis-page.html",
          std::string("<!DOCTYPE html><html><head><title>s</title></head><body>") + kShiftJis +
              "<script>fetch('/plain.txt');</script></body></html>",
          "text/html; charset=Shift_JIS");
    fixed("/plain.txt", kShiftJis, "text/plain");
    fixed("/bytes.bin", AllBytes(), "application/octet-stream");
    s.Get("/events", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream", [](std::size_t, httplib::DataSink& sink) {
                // The retry line sets the reconnection delay to 60 s, so a dropped stream is not
                // soon opened again.
                std::string events = "retry: 60000\n\n";
                // An EventSource joins the two data lines with a newline into one message.
                for (int i = 1; i <= kEvents; ++i)
                    events += "event: tick\nid: " + std::to_string(i) + "\ndata: line " +
                              std::to_string(i) + "\ndata: " + Japanese() + "\n\n";
                sink.write(events.data(), events.size());
                // The stream stays open until the page closes it.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // httplib calls the provider again while it returns true, and each call writes the
                // batch anew; false, once the client is gone, ends it.
                return sink.is_writable();
            });
    });
    const std::string ws = echo_.Url("/echo");
    // Fetches every body, then sends on the socket and asks for a burst; then listens to the
    // stream. Its title says how far it got.
    const std::string page =
        R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>start</title>
</head><body><iframe src="/euc.html"></iframe><iframe src="/sjis-page.html"></iframe><img src="/pixel.png"><script>
const paths = ['/sjis.txt', '/euc.html', '/jis.txt', '/utf8.json', '/bytes.bin'];
Promise.all(paths.map(p => fetch(p).then(r => r.arrayBuffer()))).then(() => {
  document.title = 'fetched';
  const ws = new WebSocket(')" +
        ws + R"(');
  ws.binaryType = 'arraybuffer';
  ws.onopen = () => {
    ws.send('one');
    ws.send('two \u65e5\u672c');
    ws.send(new Uint8Array([0, 1, 255]));
    ws.send('burst )" +
        std::to_string(kBurst) +
        R"(');
  };
  ws.onmessage = e => {
    if (e.data === 'm)" +
        std::to_string(kBurst) +
        R"(') {
      ws.close(1000, 'done');
      const es = new EventSource('/events');
      let n = 0;
      es.addEventListener('tick', () => { if (++n === )" +
        std::to_string(kEvents) +
        R"() { es.close(); document.title = 'done'; } });
    }
  };
});
</script></body></html>)";
    // With kBurst at 50 the script sends "burst 50" and opens the stream only once "m50" arrives.
    fixed("/page.html", page, "text/html; charset=utf-8");
    // /flood.html?rate=N&seconds=S: N messages a second on the socket for S seconds, each echoed,
    // then the socket closes and the title says "done".
    const std::string flood =
        R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>flood</title>
</head><body><script>
const q = new URLSearchParams(location.search);
const rate = Number(q.get('rate')), seconds = Number(q.get('seconds'));
const ws = new WebSocket(')" +
        ws + R"(');
ws.onopen = () => {
  const start = performance.now();
  let sent = 0;
  const timer = setInterval(() => {
    const due = Math.min(rate * seconds, Math.floor((performance.now() - start) * rate / 1000));
    for (; sent < due; ++sent) ws.send('message ' + sent + ' of the flood');
    if (sent >= rate * seconds) {
      clearInterval(timer);
      setTimeout(() => { ws.close(1000, 'done'); document.title = 'done'; }, 200);
    }
  }, 10);
};
</script></body></html>)";
    // The sender works from elapsed time, so a late timer catches up: at rate 100, 55 ms after
    // opening, 5 messages are due.
    fixed("/flood.html", flood, "text/html; charset=utf-8");
    ServeLikeAPlainServer(s);
    // Bound before the thread starts, so Url() knows the port once the constructor returns.
    impl_->port = s.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
}

BodyServer::~BodyServer() {
    // Stopping makes the listening call return; joining first would wait forever.
    impl_->server.stop();
    impl_->thread.join();
}

std::string BodyServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}
