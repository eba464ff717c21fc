/*
 * Registers two rows that query the fonts and answer within the call itself; the handlers hold
 * this, so the object must stay in place as long as the table can call them.
 */
#include "font_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

void FontRows::addRows(MethodTable& table) {
    table.add("getFamilyNames", ArgumentRule::ignored(), [this](const Value&, MethodResult result) {
        Value::List families;
        for (std::string& family : fonts_.familyNames())
            families.emplace_back(std::move(family));
        result.success(std::move(families));
    });
    table.add("getCharSet", ArgumentRule::map({{"fontName", ArgType::Text}}, refusals::charSetInvalid()),
              [this](const Value& argument, MethodResult result) {
                  result.success(fonts_.charSetOf(ArgumentMap(argument).text("fontName")));
              });
}

}  // namespace host
