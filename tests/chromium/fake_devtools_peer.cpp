// A stand-in for Chromium's end of the DevTools pipe: reads NUL-ended JSON commands on fd 3 and
// answers on fd 4. For every command it first sends an event "Peer.before" (params: the
// command's id), then the reply {"id":N,"result":{"echo":<method>}}, the reply written one byte
// at a time so that messages arrive split. The command "Peer.quit" ends it without an answer;
// "Peer.large" (params: size) sends before its reply an event "Peer.large" whose text is that
// many letters, and an event "Peer.after" in the same writes, as a browser sends a large body.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

void Write(const std::string& s) {
    for (char c : s) {
        if (write(4, &c, 1) != 1) _exit(1);
    }
    if (write(4, "", 1) != 1) _exit(1);
}

std::string Field(const std::string& msg, const std::string& key) {
    size_t p = msg.find("\"" + key + "\":");
    if (p == std::string::npos) return {};
    p += key.size() + 3;
    if (msg[p] == '"') {
        size_t e = msg.find('"', p + 1);
        return msg.substr(p + 1, e - p - 1);
    }
    size_t e = msg.find_first_of(",}", p);
    return msg.substr(p, e - p);
}

// Everything in as few writes as the pipe takes.
void WriteAll(const std::string& s) {
    for (std::size_t done = 0; done < s.size();) {
        const ssize_t n = write(4, s.data() + done, s.size() - done);
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(3, chunk, sizeof chunk);
        if (n <= 0) return 0;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = buffer.find('\0')) != std::string::npos) {
            std::string msg = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            std::string id = Field(msg, "id");
            std::string method = Field(msg, "method");
            if (method == "Peer.quit") return 0;
            Write("{\"method\":\"Peer.before\",\"params\":{\"id\":" + id + "}}");
            if (method == "Peer.large") {
                std::string text(std::stoul(Field(msg, "size")), 'a');
                for (std::size_t i = 0; i < text.size(); ++i)
                    text[i] = static_cast<char>('a' + i % 26);
                WriteAll("{\"method\":\"Peer.large\",\"params\":{\"text\":\"" + text + "\"}}" +
                         std::string(1, '\0') + "{\"method\":\"Peer.after\",\"params\":{\"id\":" +
                         id + "}}" + std::string(1, '\0'));
            }
            Write("{\"id\":" + id + ",\"result\":{\"echo\":\"" + method + "\"}}");
        }
    }
}
