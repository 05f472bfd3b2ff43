/*
 * Splits form data and cookie strings into parallel name and value rows in one pass over the
 * bytes, and joins such rows into text again. Both splitters gather bytes in two strings and hand
 * each finished pair to Append, which empties them for the next one.
 */
#include "core/editing/variable_lists.h"

namespace {

void Append(VariableRows& rows, std::string& name, std::string& value) {
    rows.names.push_back(std::move(name));
    rows.values.push_back(std::move(value));
    // A moved-from string has no specified content, so both are cleared before the caller adds to
    // them.
    name.clear();
    value.clear();
}

std::string Join(const VariableRows& rows, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < rows.names.size(); ++i) {
        if (i > 0) text += separator;
        text += rows.names[i];
        text += '=';
        if (i < rows.values.size()) text += rows.values[i];
    }
    return text;
}

}  // namespace

VariableRows SplitFormData(std::string_view text) {
    enum class State { Name, Value } state = State::Name;
    VariableRows rows;
    std::string name, value;
    for (char c : text) {
        if (state == State::Name) {
            if (c == '=') {
                state = State::Value;
            } else {
                name += c;
            }
        } else if (c == '&') {
            Append(rows, name, value);
            state = State::Name;
        } else {
            value += c;
        }
    }
    // The last pair has no '&' after it. Text such as "a=1&" leaves the name empty here and adds
    // no second row.
    if (!name.empty()) Append(rows, name, value);
    return rows;
}

VariableRows SplitCookies(std::string_view text) {
    enum class State { Start, Name, Value, Semicolon } state = State::Start;
    VariableRows rows;
    std::string name, value;
    for (char c : text) {
        switch (state) {
            case State::Start:
                if (c != ' ') {
                    name.assign(1, c);
                    value.clear();
                    state = State::Name;
                }
                break;
            case State::Name:
                if (c == '=') {
                    state = State::Value;
                } else if (c == ';') {
                    Append(rows, name, value);
                    state = State::Start;
                } else {
                    name += c;
                }
                break;
            case State::Semicolon:
                // A ';' inside a value waits for the next byte to decide: "a=1;b; c=2" gives a the
                // value "1;b" and then starts c.
                if (c == ' ') {
                    Append(rows, name, value);
                    state = State::Start;
                    break;
                }
                // The ';' was part of the value; this byte is handled as a value byte.
                value += ';';
                state = State::Value;
                // Falling through lets a second ';' wait in its turn, so "a=1;; b=2" gives a the
                // value "1;".
                [[fallthrough]];
            case State::Value:
                if (c == ';') {
                    state = State::Semicolon;
                } else {
                    value += c;
                }
                break;
        }
    }
    // A ';' still waiting at the end is dropped: "a=1;" gives the value "1".
    if (!name.empty()) Append(rows, name, value);
    return rows;
}

std::string JoinFormData(const VariableRows& rows) { return Join(rows, "&"); }

std::string JoinCookies(const VariableRows& rows) { return Join(rows, "; "); }
