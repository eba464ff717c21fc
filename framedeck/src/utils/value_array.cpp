/*
 * Keeps values in order and converts them to and from compact text and JSON, leaving the form of
 * each element to Value. Both readers empty the list, find the opening mark and then advance by
 * the count each element reports. Nested lists recurse through Value, so each reader holds a
 * DepthGuard while it works. Compact text states its body size up front and can outlast an
 * unreadable element, whereas JSON reading stops there and reports the offset.
 */
#include "utils/value_array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utils/value_io.h"

namespace tolk {

// Value deletes its container through this base, so the destructor must stay virtual.
MultiValues::~MultiValues() = default;

ValueArray::ValueArray() : items_(new std::list<Value>()) {}

ValueArray::ValueArray(const ValueArray& other) : items_(new std::list<Value>(*other.items_)) {}

ValueArray& ValueArray::operator=(const ValueArray& other) {
    if (this != &other) *items_ = *other.items_;
    return *this;
}

ValueArray::~ValueArray() {
    delete items_;
}

MultiValues* ValueArray::clone() const {
    return new ValueArray(*this);
}

std::string ValueArray::write() const {
    std::string body;
    for (const Value& v : *items_) {
        body += v.write();
        // The last element gets a separator too, and the size counts it: 1 and "a`b" take 5 + 11
        // characters, giving "{list:16}[i]1`[str:3]a`b`".
        body.push_back('`');
    }
    return "{list:" + std::to_string(body.size()) + "}" + body;
}

bool ValueArray::read(const char* text, int* used) {
    items_->clear();
    if (used) *used = 0;
    const char* body = nullptr;
    long long n = 0;
    if (!value_io::read_sized_head(text, "list", "ValueList", &body, &n)) return false;
    value_io::DepthGuard depth;
    if (!depth.ok()) return false;
    const char* pos = body;
    while (pos < body + n) {
        Value item;
        int item_used = 0;
        // Keeps the elements read so far. The call still succeeds and reports the whole declared
        // body as used, so an enclosing list can continue with its next item.
        if (!item.read(pos, &item_used)) break;
        items_->push_back(std::move(item));
        pos += item_used + 1;  // the item and its separator
    }
    if (used) *used = static_cast<int>((body - text) + n);
    return true;
}

std::string ValueArray::writeJson(bool pretty, int indent) const {
    if (!pretty) {
        std::string out = "[";
        bool first = true;
        for (const Value& v : *items_) {
            if (!first) out.push_back(',');
            first = false;
            out += v.writeJson(false, indent + 1);
        }
        out.push_back(']');
        return out;
    }
    std::string out = "[\n";
    bool first = true;
    for (const Value& v : *items_) {
        if (!first) out += ",\n";
        first = false;
        // Elements sit one level deeper than the closing bracket: with indent 1 they get 4 spaces
        // and the bracket 2.
        out.append(static_cast<size_t>(2 * (indent + 1)), ' ');
        out += v.writeJson(true, indent + 1);
    }
    out.push_back('\n');
    out.append(static_cast<size_t>(2 * indent), ' ');
    out.push_back(']');
    return out;
}

bool ValueArray::readJson(const char* text, int* used) {
    items_->clear();
    if (used) *used = 0;
    if (!text || !*text) return false;
    value_io::DepthGuard depth;
    bool bad = false;
    size_t pos = value_io::skip_json_blanks(text, 0, &bad);
    auto fail = [&](size_t at) {
        if (used) *used = static_cast<int>(at);
        return false;
    };
    if (bad || text[pos] != '[' || !depth.ok()) return fail(pos);
    ++pos;
    size_t after = value_io::skip_json_blanks(text, pos, &bad);
    if (bad) return fail(after);
    // An empty list is settled here, before an element is expected: "[ ]" has its ']' at offset 2,
    // so `used` is 3.
    if (text[after] == ']') {
        if (used) *used = static_cast<int>(after + 1);
        return true;
    }
    for (;;) {
        Value item;
        int item_used = 0;
        // item_used counts from text + pos, so pos is added to give an offset in the whole text.
        // Elements already read stay in the list after a failure.
        if (!item.readJson(text + pos, &item_used)) return fail(pos + static_cast<size_t>(item_used));
        items_->push_back(std::move(item));
        pos = value_io::skip_json_blanks(text, pos + static_cast<size_t>(item_used), &bad);
        if (bad || text[pos] == '\0') return fail(pos);
        if (text[pos] == ',') {
            ++pos;
        } else if (text[pos] == ']') {
            if (used) *used = static_cast<int>(pos + 1);
            return true;
        } else {
            printf("[json] parse error: %s\n", text + pos);
            return fail(pos);
        }
    }
}

}  // namespace tolk
