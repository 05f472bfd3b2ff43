#include "har/har_file.h"

#include "platform/os.h"

bool SaveHarFile(const std::string& path, const std::string& json, std::string* errorText) {
    Os& os = CurrentOs();
    const std::string temporary = path + ".tmp";
    auto fail = [&](const std::string& reason, bool remove) {
        if (errorText) *errorText = reason;
        if (remove) os.RemoveFile(temporary);
        return false;
    };
    {
        std::unique_ptr<OutputFile> file = os.OpenOutput(temporary, OpenMode::Truncate, true);
        if (!file) return fail(os.LastErrorText(), false);
        // On the disk before the rename: else a crash soon after could leave the name on an
        // empty file where the older archive was.
        if (!file->Write(json) || !file->Flush() || !file->Sync())
            return fail(file->ErrorText(), true);
    }
    if (!os.RenameFile(temporary, path)) return fail(os.LastErrorText(), true);
    return true;
}
