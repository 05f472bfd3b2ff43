#include "e2e/har_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "e2e/local_server.h"

namespace {

const char kHtmlUtf8[] = "text/html; charset=utf-8";

// The extra head content goes in front of the title, so a charset declaration is read before any
// text.
std::string Page(const std::string& title, const std::string& body,
                 const std::string& head = std::string()) {
    return "<!DOCTYPE html><html><head>" + head + "<title>" + title + "</title></head><body>" +
           body + "</body></html>";
}

// A port that was free a moment ago: bound, then closed again.
int FreedPort() {
    // Port 0 lets the system choose, and getsockname tells which one it took. The socket never
    // listens and is closed again, so a connection to that port is refused. If a call fails the
    // result is 0.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A PNG of one pixel.
const std::string& Pixel() {
    // The length is given because the data holds NUL bytes, at which a plain C string would end.
    // The literal is split after \x9c and \xae because a hex escape would otherwise swallow the
    // "c" or "B" that follows.
    static const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
        "IDATx\x9c"
        "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae"
        "B`\x82",
        67);
    return png;
}

}  // namespace

// The mutex guards the requests. The port is read without it, as it is set before the thread
// starts and does not change afterwards.
struct HarServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<HarServerRequest> requests;
};

HarServer::HarServer() : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    httplib::Server& s = impl->server;
    s.set_payload_max_length(64u << 20);
    // Recorded as it comes in, its body and status once it is answered.
    s.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response&) {
        HarServerRequest r;
        r.method = req.method;
        r.target = req.target;
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->requests.push_back(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard<std::mutex> lock(impl->mutex);
        for (auto it = impl->requests.rbegin(); it != impl->requests.rend(); ++it) {
            if (it->status == 0 && it->target == req.target && it->method == req.method) {
                it->status = res.status;
                it->body = req.body;
                for (const auto& [name, part] : req.files)
                    it->parts.emplace_back(name, part.content);
                break;
            }
        }
    });

    // The page: a session cookie, a same-origin frame and a cross-origin one.
    s.Get("/frameset.html", [impl](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=secret-session; Path=/; HttpOnly");
        res.set_content(
            "<!DOCTYPE html><html><head><title>HAR frameset</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/left.html\">"
            "<frame name=\"right\" src=\"http://localhost:" +
                std::to_string(impl->port) + "/form.html\"></frameset></html>",
            kHtmlUtf8);
    });
    // An image, a script, and the script's fetch call with credentials of its own.
    s.Get("/left.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Left", "<img src=\"/pixel.png\"><script src=\"/app.js\"></script>"),
                        kHtmlUtf8);
    });
    s.Get("/pixel.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Pixel(), "image/png");
    });
    s.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "fetch('/api?q=%E6%97%A5&n=1', {headers: {'Authorization': 'Bearer secret-token'}})"
            ".then((r) => r.text()).then((t) => { document.title = 'Left ' + t; });",
            "text/javascript");
    });
    s.Get("/api", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
    });
    // "日本語" in EUC-JP is C6 FC CB DC B8 EC. The form posts itself once it has loaded, into a
    // redirect.
    s.Get("/form.html", [](const httplib::Request&, httplib::Response& res) {
        const std::string word = "\xC6\xFC\xCB\xDC\xB8\xEC";
        res.set_content(Page("EUC form",
                             "<form method=\"post\" action=\"/submit\">"
                             "<input name=\"word\" value=\"" +
                                 word +
                                 "\"><input name=\"n\" value=\"a b&amp;c\"></form>"
                                 "<script>window.addEventListener('load', () => "
                                 "setTimeout(() => document.forms[0].submit(), 100));</script>",
                             "<meta charset=\"EUC-JP\">"),
                        "text/html; charset=EUC-JP");
    });
    s.Post("/submit", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/done.html", 302);
    });
    s.Get("/done.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Done", "<p>done</p>", "<meta charset=\"EUC-JP\">"),
                        "text/html; charset=EUC-JP");
    });
    // More images than a small capture keeps.
    s.Get("/many.html", [](const httplib::Request&, httplib::Response& res) {
        std::string body;
        for (int i = 0; i < kManyImages; ++i)
            body += "<img src=\"/pixel.png?" + std::to_string(i) + "\">";
        // An icon of its own, so that the browser asks for no /favicon.ico after the images.
        res.set_content(Page("Many", body, "<link rel=\"icon\" href=\"data:,\">"), kHtmlUtf8);
    });

    // A page of 50 subresources (or `of` of them, in the same shares): a fifth scripts, a fifth
    // style sheets, the rest images; the query `n` tells them apart.
    s.Get("/fifty.html", [](const httplib::Request& req, httplib::Response& res) {
        const std::string tag = req.has_param("n") ? req.get_param_value("n") : "";
        const int count = req.has_param("of") ? std::stoi(req.get_param_value("of")) : 50;
        std::string head, body;
        for (int i = 0; i < count / 5; ++i) {
            head += "<link rel=\"stylesheet\" href=\"/style.css?" + tag + "-" + std::to_string(i) +
                    "\">";
            body += "<script src=\"/app0.js?" + tag + "-" + std::to_string(i) + "\"></script>";
        }
        for (int i = 0; i < count - 2 * (count / 5); ++i)
            body += "<img src=\"/pixel.png?" + tag + "-" + std::to_string(i) + "\">";
        res.set_content(Page("Fifty", body, head), kHtmlUtf8);
    });
    s.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("p { margin: 0 }", "text/css");
    });
    s.Get("/app0.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("window.loaded = (window.loaded || 0) + 1;", "text/javascript");
    });

    // A form that posts itself once it has loaded: the request a break stops and edits.
    s.Get("/post-form.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Post form",
                             "<form method=\"post\" action=\"/echo\">"
                             "<input name=\"word\" value=\"original\"></form>"
                             "<script>window.addEventListener('load', () => "
                             "setTimeout(() => document.forms[0].submit(), 100));</script>"),
                        kHtmlUtf8);
    });
    // A multipart form with a file that the page makes itself, posted once it has loaded.
    s.Get("/upload.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("Upload",
                 "<form method=\"post\" action=\"/echo?upload\" enctype=\"multipart/form-data\">"
                 "<input name=\"note\" value=\"hello\"><input type=\"file\" name=\"file\"></form>"
                 "<script>window.addEventListener('load', () => {"
                 "const t = new DataTransfer();"
                 "t.items.add(new File(['file-bytes-0123456789'], 'a.txt', {type: 'text/plain'}));"
                 "document.forms[0].file.files = t.files;"
                 "setTimeout(() => document.forms[0].submit(), 100); });</script>"),
            kHtmlUtf8);
    });
    // fetch calls whose bodies Chromium leaves out of its request event: a Blob, and a text
    // larger than it hands over. The title says when both are answered.
    s.Get("/bodies.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("Bodies",
                 "<script>Promise.all(["
                 "fetch('/echo?blob', {method: 'POST', body: new Blob(['blob-body-bytes'])}),"
                 "fetch('/echo?big', {method: 'POST', body: 'x'.repeat(17 * 1024 * 1024)})"
                 "]).then(() => { document.title = 'sent'; });</script>"),
            kHtmlUtf8);
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(Page("Echo", std::to_string(req.body.size()) + " bytes"), kHtmlUtf8);
    });

    // A redirect into a URL with credentials, and the page it leads to with an image.
    s.Get("/to-credentials", [impl](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(
            "http://user:password@127.0.0.1:" + std::to_string(impl->port) + "/credentials.html",
            302);
    });
    s.Get("/credentials.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Credentials", "<img src=\"/pixel.png?c\">"), kHtmlUtf8);
    });

    // A page that opens a popup once it has loaded; the popup loads an image.
    s.Get("/opener.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Opener",
                             "<p>opener</p><script>window.addEventListener('load', () => "
                             "window.open('/popup.html', 'w1'));</script>"),
                        kHtmlUtf8);
    });
    // The same with a popup that closes itself once its image has loaded.
    s.Get("/opener-closing.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Opener",
                             "<p>opener</p><script>window.addEventListener('load', () => "
                             "window.open('/closing-popup.html', 'w2'));</script>"),
                        kHtmlUtf8);
    });
    s.Get("/closing-popup.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Closing",
                             "<img src=\"/pixel.png?closing\">"
                             "<script>window.addEventListener('load', () => "
                             "setTimeout(() => window.close(), 100));</script>"),
                        kHtmlUtf8);
    });
    s.Get("/popup.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Popup", "<img src=\"/pixel.png?popup\">"), kHtmlUtf8);
    });

    // Error statuses: one with a document of its own, one without a body (Chromium shows its
    // own error page for it).
    s.Get("/missing.html", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(Page("Not here", "<p>missing</p>"), kHtmlUtf8);
    });
    s.Get("/empty500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });

    // Cookies of several kinds, and a page that then loads an image with them.
    s.Get("/set-cookies", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "hidden=h1; Path=/; HttpOnly");
        res.set_header("Set-Cookie", "strict=s1; Path=/; SameSite=Strict; Max-Age=3600");
        res.set_redirect("/with-cookies.html", 302);
    });
    s.Get("/with-cookies.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("With cookies",
                             "<script>document.cookie = 'script=j1; path=/';"
                             "const i = new Image(); i.src = '/pixel.png?cookies';"
                             "</script>"),
                        kHtmlUtf8);
    });

    // Basic authentication (user "user", password "pass"): a challenge with a body of its own,
    // then the page. A fetch with the credentials in its URL is answered at once.
    s.Get("/auth.html", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == "Basic dXNlcjpwYXNz") {
            res.set_content(Page("Authorized", "<p>in</p>"), kHtmlUtf8);
            return;
        }
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"har\"");
        res.set_content(std::string(1000, 'd'), "text/plain");
    });

    ServeLikeAPlainServer(s);
    impl->port = s.bind_to_any_port("127.0.0.1");
    refused_ = "http://127.0.0.1:" + std::to_string(FreedPort()) + "/refused.html";
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

// Stopping ends the listening call, and the join must come before the members go, because the
// thread and the handlers use them through a plain pointer.
HarServer::~HarServer() {
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string HarServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// For a browser another host name is another origin, even with the same port.
std::string HarServer::OtherOriginUrl(const std::string& path) const {
    return "http://localhost:" + std::to_string(impl_->port) + path;
}

// Returns a copy, so a caller can go through it while more requests arrive. One not answered yet
// has status 0 and no body.
std::vector<HarServerRequest> HarServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}
