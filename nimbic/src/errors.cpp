// The binding's exception types.
#include "nimbic/late_initialization_error.h"
#include "nimbic/platform_exception.h"

namespace nimbic {

namespace {
// For field "_lookup" and NotInitialized the text is "Field '_lookup' has not been initialized.";
// any other kind gives the "already" wording.
std::string lateInitializationText(const std::string& field, LateInitializationError::Kind kind) {
    return "Field '" + field +
           (kind == LateInitializationError::Kind::NotInitialized ? "' has not been initialized."
                                                                  : "' has already been initialized.");
}
}  // namespace

// The base class is initialised first, so the text is built from field before field is moved into
// the member.
LateInitializationError::LateInitializationError(std::string field, Kind kind)
    : std::logic_error(lateInitializationText(field, kind)), field_(std::move(field)), kind_(kind) {}

// A missing message prints as empty text, so code "E1" gives "PlatformException(E1, )", while
// message_ itself stays nullopt. The details do not appear in what().
PlatformException::PlatformException(std::string code, std::optional<std::string> message,
                                     embedder::Value details)
    : std::runtime_error("PlatformException(" + code + ", " + message.value_or("") + ")"),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MissingPluginException::MissingPluginException(const std::string& method)
    : std::runtime_error("No implementation found for method " + method + " on channel nimbic") {}

}  // namespace nimbic
