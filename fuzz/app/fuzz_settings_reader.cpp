// Any bytes as the settings file: the reader must neither crash nor read out of bounds, and what
// it stores must be written and read back to the same settings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/app/app_core.h"
#include "core/app/process_flags.h"
#include "core/platform/os.h"
#include "core/platform/prompt.h"

namespace {

// Appends each write straight to a string owned elsewhere, so the bytes are readable through that
// string at once and Flush has nothing to do.
class MemoryFile final : public OutputFile {
public:
    explicit MemoryFile(std::string& target) : target_(target) {}
    bool Write(std::string_view bytes) override {
        target_.append(bytes);
        return true;
    }
    bool Flush() override { return true; }
    std::optional<std::uint64_t> Size() override { return target_.size(); }
    bool Truncate(std::uint64_t size) override {
        target_.resize(static_cast<std::size_t>(size));
        return true;
    }
    bool Linked() override { return true; }
    std::string ErrorText() override { return {}; }

private:
    // Refers to an entry of MemoryOs::files. Adding other files leaves the reference valid, as
    // std::map does not move its elements, but erasing the entry or clearing the map while this
    // object is in use would leave it dangling.
    std::string& target_;
};

// Files in memory, nothing else.
class MemoryOs final : public Os {
public:
    std::map<std::string, std::string> files;
    // A constant clock, so that the same input gives the same run each time.
    LocalDateTime LocalNow() override { return {}; }
    std::int64_t UtcNowSeconds() override { return 0; }
    std::int64_t LocalOffsetSeconds(std::int64_t) override { return 0; }
    PathStatus Stat(const std::string&) override { return {}; }
    bool MakeDirectory(const std::string&) override { return false; }
    std::string CurrentDirectory() override { return "/work"; }
    bool ChangeDirectory(const std::string&) override { return false; }
    // Returned unchanged, so a resolved path is still the same key in files.
    std::string FullPath(const std::string& path) override { return path; }
    std::unique_ptr<OutputFile> OpenOutput(const std::string& path, OpenMode, bool) override {
        // Creates the entry if it is missing and empties it if not, whatever the mode asked for.
        files[path].clear();
        return std::make_unique<MemoryFile>(files[path]);
    }
    std::optional<std::string> ReadFile(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool RemoveFile(const std::string& path) override { return files.erase(path) > 0; }
    FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes) override {
        auto it = files.find(path);
        if (it == files.end()) return {ReadStatus::Missing, {}, {}};
        // Exactly maxBytes is still read; one byte more is TooLarge, and no content is handed
        // back.
        if (it->second.size() > maxBytes) return {ReadStatus::TooLarge, {}, {}};
        return {ReadStatus::Read, it->second, {}};
    }
    bool RenameFile(const std::string&, const std::string&) override { return false; }
    std::string LastErrorText() override { return {}; }
};

class SilentPrompt final : public Prompt {
public:
    // Answers at once with the request's own default, so no input can wait for a user.
    PromptAnswer Show(const PromptRequest& request) override { return request.defaultAnswer; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, because the addresses given to SetOs and SetPrompt must outlive this call.
    static MemoryOs os;
    static SilentPrompt prompt;
    SetOs(&os);
    SetPrompt(&prompt);
    // The map outlives an input, so the previous a.ini and b.ini have to go first.
    os.files.clear();
    os.files["a.ini"] = std::string(reinterpret_cast<const char*>(data), size);

    AppCore first;
    first.settingsPath = "a.ini";
    // A file above the limit is no settings file: said, and not read.
    if (first.ReadSettings() != (size > AppCore::kSettingsFileLimit ? -1 : 0)) std::abort();
    if (size > AppCore::kSettingsFileLimit) return 0;
    // Texts with a line end cannot survive a key=value line; the rest must round-trip.
    for (std::string* text : {&first.LogRootDir, &first.TraceAutoLog, &first.ResultFileName}) {
        // Cleared in first itself, before the write, so both sides of the later comparison hold
        // the empty text. A text of 400 bytes stays, one of 401 is emptied.
        if (text->find_first_of("\r\n") != std::string::npos || text->size() > 400) text->clear();
    }
    // CloseSync is global rather than a member of AppCore, so its value is kept here before the
    // second read can overwrite it.
    std::int32_t closeSync = CloseSync;
    first.settingsPath = "b.ini";
    if (first.WriteSettings() != 0) std::abort();

    // A fresh object, so a setting lost in writing or reading shows up as its default differing
    // from first.
    AppCore second;
    second.settingsPath = "b.ini";
    if (second.ReadSettings() != 0) std::abort();
    bool same =
        CloseSync == closeSync && second.LogLimit == first.LogLimit &&
        second.LogRootDir == first.LogRootDir && second.TraceMode == first.TraceMode &&
        second.TraceCloseNoSave == first.TraceCloseNoSave &&
        second.TraceAutoLog == first.TraceAutoLog && second.ResultMode == first.ResultMode &&
        second.ResultCloseNoSave == first.ResultCloseNoSave &&
        second.TraceDescriptions == first.TraceDescriptions &&
        second.BreakPoints == first.BreakPoints && second.ResultFileName == first.ResultFileName &&
        second.LogSubDir == first.LogSubDir && second.CookieExpireD == first.CookieExpireD &&
        second.CookieExpireH == first.CookieExpireH &&
        second.CookieExpireM == first.CookieExpireM && second.DecodeFlag == first.DecodeFlag;
    if (!same) std::abort();
    return 0;
}
