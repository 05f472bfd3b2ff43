/*
 * Parses the text once and passes the top-level and per-page names through one helper, which keeps
 * those that are strings and pass the file name rule.
 */
#include "core/batch/earlier_run.h"

#include <nlohmann/json.hpp>

#include "core/app/file_name_rule.h"
#include "core/codec/cp932.h"

std::vector<std::string> FilesNamedBySummary(std::string_view summaryText) {
    using nlohmann::json;
    // A failed parse gives a discarded value, which is no object either, so the test below covers
    // both.
    const json run = json::parse(summaryText, nullptr, /*allow_exceptions=*/false);
    std::vector<std::string> names;
    if (!run.is_object()) return names;
    auto add = [&names](const json& object, const char* key) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return;
        std::string name = Utf8ToCp932(found->get_ref<const std::string&>());
        if (!FileNameFault(name)) names.push_back(std::move(name));
    };
    add(run, "results");
    add(run, "har");
    if (const auto pages = run.find("pages"); pages != run.end() && pages->is_array()) {
        for (const json& page : *pages)
            if (page.is_object()) add(page, "trace");
    }
    return names;
}
