#include "recorder_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

bool isDeviceId(const Value& device) {
    return parseDecimalUint32(device.asString());
}

}  // namespace

void RecorderRows::addRows(MethodTable& table) {
    // There is one recorder for the process: creating and destroying one changes nothing.
    const auto nothing = [](const Value&, MethodResult result) { result.success(); };
    table.add("createAudioRecorder", ArgumentRule::ignored(), nothing);
    table.add("destroyAudioRecorder", ArgumentRule::ignored(), nothing);
    // "device": the decimal id of an input device; a "handle" key is not read.
    table.add("audioRecorderStart",
              ArgumentRule::map({{"device", ArgType::Text, isDeviceId}, {"path", ArgType::Text}},
                                refusals::recorderArgsInvalid()),
              serviceMissing);
    table.add("audioRecorderStop", ArgumentRule::ignored(), serviceMissing);
    table.add("audioRecorderGetProgress", ArgumentRule::ignored(), serviceMissing);
}

}  // namespace host
