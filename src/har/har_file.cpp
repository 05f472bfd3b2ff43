#include "har/har_file.h"

#include "platform/os.h"

bool SaveHarFile(const std::string& path, const std::string& json, std::string* errorText) {
    Os& os = CurrentOs();
    const std::string temporary = path + ".tmp";
    auto fail = [&](bool remove) {
        if (errorText) *errorText = os.LastErrorText();
        if (remove) os.RemoveFile(temporary);
        return false;
    };
    {
        std::unique_ptr<OutputFile> file = os.OpenOutput(temporary, OpenMode::Truncate, true);
        if (!file) return fail(false);
        if (!file->Write(json) || !file->Flush()) return fail(true);
    }
    if (!os.RenameFile(temporary, path)) return fail(true);
    return true;
}
