#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "embedder/method_call.h"
#include "embedder/method_result.h"
#include "embedder/value.h"
#include "host/argument_check.h"
#include "host/host_methods.h"

namespace host {

// A row's work once its argument has passed the row's rule. It answers exactly once: before it returns, or
// later from another thread through a copy of the result.
using RowHandler = std::function<void(const embedder::Value& argument, embedder::MethodResult result)>;

// The dispatcher of the host-service channel: one row per method of kHostMethods, each with its argument rule
// and handler. Service families add their rows while the host starts (see HostPlugin); dispatching runs on
// the platform thread afterwards, when the table no longer changes.
class MethodTable {
  public:
    // Adds the row of a listed method. A name that is not listed, or a second row for one, is a programming
    // error and throws std::logic_error.
    void add(std::string_view method, ArgumentRule rule, RowHandler handler);

    // The method names that have rows, in the dispatcher's order.
    std::vector<std::string_view> methods() const;
    bool contains(std::string_view method) const;

    // Finds the row by exact name (case-sensitive, whole text): unknown names answer not-implemented, a
    // refused argument answers the row's refusal, anything else goes to the row's handler.
    void dispatch(const embedder::MethodCall& call, embedder::MethodResult result) const;

  private:
    struct Row {
        ArgumentRule rule;
        RowHandler handler;
    };
    std::array<std::optional<Row>, kHostMethods.size()> rows_;  // indexed like kHostMethods
};

// The answer of a row whose service is not built yet: not-implemented, as for an unknown method.
void answerServiceMissing(const embedder::MethodResult& result);

}  // namespace host
