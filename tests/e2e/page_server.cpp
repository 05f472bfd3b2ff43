/*
 * Serves a fixed set of pages over HTTP on the loopback address from a background thread, and
 * keeps a record of what arrives. The constructor registers the handlers, binds the port and only
 * then starts the thread. Handlers write the record under the same mutex that the accessors take,
 * and the destructor stops the server before it joins the thread.
 */
#include "e2e/page_server.h"

#include <httplib.h>

#include <mutex>
#include <thread>

#include "e2e/local_server.h"

struct PageServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, int> counts;
    std::map<std::string, std::vector<std::string>> received;  // "METHOD body" by path
};

PageServer::PageServer(std::map<std::string, ServedPage> pages) : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    for (auto& [path, page] : pages) {
        // Path and page are copied into the handler because it outlives the constructor's
        // argument; the raw pointer stays good because the thread is joined before Impl goes.
        const auto serve = [impl, path = path, page = page](const httplib::Request& req,
                                                            httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(impl->mutex);
                ++impl->counts[path];
                impl->received[path].push_back(req.method + " " + req.body);
            }
            // The response's headers are a multimap, so emplace keeps a repeated name, such as two
            // Set-Cookie lines.
            for (const auto& [name, value] : page.headers) res.headers.emplace(name, value);
            res.set_content(page.body, page.contentType);
        };
        impl->server.Get(path, serve);
        impl->server.Post(path, serve);
        impl->server.Put(path, serve);
    }
    ServeLikeAPlainServer(impl->server);
    // Binding here, not in the thread, means the port is known before Url can be called.
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

PageServer::~PageServer() {
    // stop makes the listening call return; without it the join would wait for ever.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string PageServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

int PageServer::Count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->counts.find(path);
    return it == impl_->counts.end() ? 0 : it->second;
}

namespace {
std::string Page(const std::string& body) {
    return "<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>";
}
}  // namespace

// Every load of /b.html schedules the next one. The time in the query makes each URL new, while
// the requests still add up under the one path.
std::map<std::string, ServedPage> SelfNavigatingFrameset() {
    return {
        {"/frames.html",
         {"<!DOCTYPE html><html><head><title>Frames</title></head><frameset cols=\"*,*,*\">"
          "<frame name=\"a\" src=\"/a.html\"><frame name=\"b\" src=\"/b.html\">"
          "<frame name=\"c\" src=\"/c.html\"></frameset></html>"}},
        {"/a.html", {Page("a")}},
        {"/b.html",
         {Page("<script>setTimeout(() => location.replace('/b.html?' + Date.now()), 30);"
               "</script>")}},
        {"/c.html", {Page("c")}},
    };
}

std::vector<std::string> PageServer::Received(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->received.find(path);
    return it == impl_->received.end() ? std::vector<std::string>() : it->second;
}
