/*
 * Splits a filter text into words, prepares them once in SetText and then tests each row in
 * Accepts, where all conditions must hold together. Plain words are folded to lower case just as
 * the row's URL was, so each costs one substring search a row; regular expressions get the URL
 * unfolded. Bytes other than ASCII letters must match exactly.
 */
#include "core/requests/request_filter.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::vector<FilterTerm> ParseFilterText(std::string_view text) {
    std::vector<FilterTerm> terms;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at >= text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        std::string_view word = text.substr(at, end - at);
        at = end;
        FilterTerm term;
        // The '-' comes off before the slashes are looked at, so "-/ads/" gives an excluding
        // expression "ads", while a lone "/" stays a plain word.
        if (word.size() > 1 && word.front() == '-') {
            term.exclude = true;
            word.remove_prefix(1);
        } else if (word == "-") {
            continue;
        }
        if (word.size() >= 2 && word.front() == '/' && word.back() == '/') {
            if (word.size() == 2) continue;
            term.regex = true;
            word = word.substr(1, word.size() - 2);
        }
        term.text = std::string(word);
        terms.push_back(std::move(term));
    }
    return terms;
}

bool RequestFilter::SetText(std::string_view text, const RegexCompiler& compile) {
    terms_.clear();
    invalid_ = false;
    for (FilterTerm& term : ParseFilterText(text)) {
        Compiled c;
        if (term.regex) {
            if (compile) c.matcher = compile(term.text);
            // The term is stored even without a matcher, so Accepts refuses every row until the
            // text is set anew.
            if (!c.matcher) invalid_ = true;
        } else {
            c.lower = Folded(term.text);
        }
        c.term = std::move(term);
        terms_.push_back(std::move(c));
    }
    return !invalid_;
}

bool RequestFilter::IsEmpty() const {
    return terms_.empty() && (groups_ & kAllResourceGroups) == kAllResourceGroups &&
           (statuses_ & kFilterStatusClasses) == kFilterStatusClasses && !frame_ &&
           !navigationsOnly_;
}

bool RequestFilter::Accepts(const RequestRow& row) const {
    if (navigationsOnly_ && !row.IsNavigation()) return false;
    if (!(groups_ & GroupBit(row.group))) return false;
    // With every class chosen the test is skipped, so that rows still pending show as well.
    if ((statuses_ & kFilterStatusClasses) != kFilterStatusClasses) {
        // Narrowed: a row under way or of a 1xx status is of none of the classes chosen.
        if (!(statuses_ & StatusBit(row.status))) return false;
    }
    if (frame_) {
        const HarEntry& e = *row.entry;
        // A named frame refuses top-frame requests even when the names are equal.
        if (frame_->top ? !e.topFrame : (e.topFrame || e.frameName != frame_->name)) return false;
    }
    for (const Compiled& c : terms_) {
        bool holds;
        if (c.term.regex) {
            // An invalid expression matches nothing, excluded or not.
            if (!c.matcher) return false;
            holds = (*c.matcher)(row.entry->request.url);
        } else {
            holds = row.lowerUrl.find(c.lower) != std::string::npos;
        }
        // Refuses a wanted word that is missing (false == false) and an excluded one that is found
        // (true == true).
        if (holds == c.term.exclude) return false;
    }
    return true;
}
