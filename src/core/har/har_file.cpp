#include "core/har/har_file.h"

#include "core/platform/os.h"

bool SaveHarFile(const std::string& path, const std::string& json, std::string* errorText) {
    Os& os = CurrentOs();
    auto fail = [&](std::string reason) {
        if (errorText) *errorText = std::move(reason);
        return false;
    };
    // The bytes as they are (no text-mode line ends: the archive is JSON of its own).
    std::unique_ptr<OutputFile> file = os.OpenOutput(path, OpenMode::Replace, /*ownerOnly=*/true);
    if (!file) return fail(os.LastErrorText());
    // A replacement that is not committed goes when it closes, and the older archive stays.
    if (!file->Write(json) || !file->Flush() || !file->Commit()) return fail(file->ErrorText());
    return true;
}
