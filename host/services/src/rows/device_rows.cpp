#include "device_rows.h"

namespace host {

void DeviceRows::addRows(MethodTable& table) {
    table.add("startAudioDeviceEnumerator", ArgumentRule::ignored(),
              [](const embedder::Value&, embedder::MethodResult result) { answerServiceMissing(result); });
}

}  // namespace host
