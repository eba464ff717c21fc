/*
 * Routes a method call to the row registered under its name. A method's place in kHostMethods is
 * also its row's place in rows_, so registration and dispatch share one lookup. Rows are added
 * first; a call then passes its row's argument rule before the handler gets it.
 */
#include "host/method_table.h"

#include <stdexcept>
#include <string>

namespace host {

namespace {

std::optional<std::size_t> indexOf(std::string_view method) {
    for (std::size_t i = 0; i < kHostMethods.size(); ++i) {
        if (kHostMethods[i] == method) return i;
    }
    return std::nullopt;
}

}  // namespace

// Throws std::logic_error for an unknown name, a second row of the same name or an empty handler,
// so a wiring mistake shows at registration and not at the first call.
void MethodTable::add(std::string_view method, ArgumentRule rule, RowHandler handler) {
    const std::optional<std::size_t> index = indexOf(method);
    if (!index)
        throw std::logic_error("host method table: \"" + std::string(method) + "\" is not a host method");
    if (rows_[*index])
        throw std::logic_error("host method table: \"" + std::string(method) + "\" added twice");
    if (!handler) throw std::logic_error("host method table: \"" + std::string(method) + "\" has no handler");
    rows_[*index].emplace(Row{std::move(rule), std::move(handler)});
}

// Names come in kHostMethods order, whatever order the rows were added in.
std::vector<std::string_view> MethodTable::methods() const {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]) names.push_back(kHostMethods[i]);
    }
    return names;
}

bool MethodTable::contains(std::string_view method) const {
    const std::optional<std::size_t> index = indexOf(method);
    return index && rows_[*index];
}

void MethodTable::dispatch(const embedder::MethodCall& call, embedder::MethodResult result) const {
    const std::optional<std::size_t> index = indexOf(call.method);
    // A listed method without a row is answered just like an unknown name.
    if (!index || !rows_[*index]) {
        result.notImplemented();
        return;
    }
    const Row& row = *rows_[*index];
    // A refused argument is answered here and its handler never runs, so handlers can rely on what
    // their rule checks.
    if (const std::optional<Refusal> refusal = row.rule.check(call.argument)) {
        refusal->answer(result);
        return;
    }
    row.handler(call.argument, std::move(result));
}

void answerServiceMissing(const embedder::MethodResult& result) {
    result.notImplemented();
}

}  // namespace host
