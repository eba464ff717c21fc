/*
 * Keeps values in a sorted map on the heap and turns them into two text forms and back. Each form
 * is recursive: the map handles keys and separators and leaves each value to Value, which comes
 * back here for nested maps. Both readers empty the map first and report in `*used` how much text
 * they took, which is how an outer reader finds its next entry. A DepthGuard in each reader bounds
 * that recursion.
 */
#include "utils/value_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utils/value_io.h"

namespace tolk {

ValueMap::ValueMap() : entries_(new std::map<std::string, Value>()) {}

// Copies the entries into a map of its own. No move operations are declared, so moving a ValueMap
// also copies and entries_ is never null.
ValueMap::ValueMap(const ValueMap& other) : entries_(new std::map<std::string, Value>(*other.entries_)) {}

ValueMap& ValueMap::operator=(const ValueMap& other) {
    if (this != &other) *entries_ = *other.entries_;
    return *this;
}

ValueMap::~ValueMap() {
    delete entries_;
}

// The copy comes from new and shares no entries with this map; the receiver has to delete it.
MultiValues* ValueMap::clone() const {
    return new ValueMap(*this);
}

// Returns false only when the key exists and `replace` is not set; the stored value is then left
// as it was.
bool ValueMap::insert_data(const std::string& key, const Value& value, bool replace) {
    auto it = entries_->find(key);
    if (it == entries_->end()) {
        entries_->emplace(key, value);
        return true;
    }
    if (!replace) return false;
    it->second = value;
    return true;
}

// The pointer leads into the map itself. Inserting other keys leaves it valid, but clear(), either
// reader or an assignment to this map can end its life.
const Value* ValueMap::find(const std::string& key) const {
    auto it = entries_->find(key);
    return it == entries_->end() ? nullptr : &it->second;
}

// Each entry is written as key, ':', value text and a closing '`'. The body is built first because
// the head states its size in bytes: a body of 12 bytes gets the head "{map:12}".
std::string ValueMap::write() const {
    std::string body;
    for (const auto& [key, value] : *entries_) {
        body += key;
        body.push_back(':');
        body += value.write();
        body.push_back('`');
    }
    return "{map:" + std::to_string(body.size()) + "}" + body;
}

bool ValueMap::read(const char* text, int* used) {
    entries_->clear();
    if (used) *used = 0;
    const char* body_start = nullptr;
    long long n = 0;
    if (!value_io::read_sized_head(text, "map", "ValueMap", &body_start, &n)) return false;
    value_io::DepthGuard depth;
    if (!depth.ok()) return false;
    // Entries are read from a copy of the body, so that nothing reads past its N characters.
    const std::string body(body_start, static_cast<size_t>(n));
    size_t pos = 0;
    while (pos < body.size()) {
        // The first ':' from the start of an entry ends its key; later ones belong to the value,
        // whose own reader decides where it stops.
        size_t colon = body.find(':', pos);
        if (colon == std::string::npos) break;
        Value value;
        int value_used = 0;
        // An entry that cannot be read ends the loop but not the call: the entries before it stay
        // and the result is still true.
        if (!value.read(body.c_str() + colon + 1, &value_used)) break;
        (*entries_)[body.substr(pos, colon - pos)] = std::move(value);
        // The last 1 steps over the '`' that closes the entry. With the colon at 3 and a value of
        // 5 characters, the next key starts at 3 + 1 + 5 + 1 = 10.
        pos = colon + 1 + static_cast<size_t>(value_used) + 1;
    }
    // The whole body counts as used even if the loop stopped early, so an outer reader resumes
    // behind this map.
    if (used) *used = static_cast<int>((body_start - text) + n);
    return true;
}

// The opening brace gets no indentation because it follows a key or starts the text. At `indent` 1
// the entries have 4 spaces and the closing brace 2. An empty map in pretty form still takes both
// line breaks.
std::string ValueMap::writeJson(bool pretty, int indent) const {
    std::string out = pretty ? "{\n" : "{";
    bool first = true;
    for (const auto& [key, value] : *entries_) {
        if (!first) out += pretty ? ",\n" : ",";
        first = false;
        if (pretty) out.append(static_cast<size_t>(2 * (indent + 1)), ' ');
        out.push_back('"');
        out += key;
        out += "\":";
        out += value.writeJson(pretty, indent + 1);
    }
    if (pretty) {
        out.push_back('\n');
        out.append(static_cast<size_t>(2 * indent), ' ');
    }
    out.push_back('}');
    return out;
}

// Entries read before a failure stay in the map, and `*used` then gives the position where reading
// stopped.
bool ValueMap::readJson(const char* text, int* used) {
    entries_->clear();
    if (used) *used = 0;
    if (!text) return false;
    value_io::DepthGuard depth;
    bool bad = false;
    size_t pos = value_io::skip_json_blanks(text, 0, &bad);
    auto fail = [&](size_t at) {
        if (used) *used = static_cast<int>(at);
        return false;
    };
    if (bad || text[pos] != '{' || !depth.ok()) return fail(pos);
    ++pos;
    // Looks ahead for an empty map only. `pos` stays behind the brace, and the loop skips the same
    // blanks again.
    size_t after = value_io::skip_json_blanks(text, pos, &bad);
    if (bad) return fail(after);
    if (text[after] == '}') {
        if (used) *used = static_cast<int>(after + 1);
        return true;
    }
    for (;;) {
        pos = value_io::skip_json_blanks(text, pos, &bad);
        // Each round needs a key, including the one after a comma, so {"a":1,} fails at the
        // closing brace.
        if (bad || text[pos] != '"') return fail(pos);
        const char* key_start = text + pos + 1;
        const char* key_end = strchr(key_start, '"');
        if (!key_end) return fail(pos + 1);
        const char* colon = strchr(key_end + 1, ':');
        if (!colon) return fail(static_cast<size_t>(key_end - text));
        pos = static_cast<size_t>(colon + 1 - text);
        Value value;
        int value_used = 0;
        if (!value.readJson(text + pos, &value_used)) return fail(pos + static_cast<size_t>(value_used));
        // With `replace` set, the last of several equal keys wins.
        insert_data(std::string(key_start, key_end), value, true);
        pos = value_io::skip_json_blanks(text, pos + static_cast<size_t>(value_used), &bad);
        if (bad || text[pos] == '\0') return fail(pos);
        if (text[pos] == ',') {
            ++pos;
        } else if (text[pos] == '}') {
            if (used) *used = static_cast<int>(pos + 1);
            return true;
        } else {
            printf("[json] parse error: %s\n", text + pos);
            return fail(pos);
        }
    }
}

}  // namespace tolk
