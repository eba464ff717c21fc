#include "embeded_plugin/qt/ui_proxy.h"

#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_raster_message.h"

namespace cutloom {

using embedder::Value;

UiProxy::UiProxy() : port_([](Value message, embedder::MessageReply reply) { answer(message, reply); }) {}

void UiProxy::answer(const Value& message, const embedder::MessageReply& reply) {
    const std::optional<TextRasterRequest> request = TextRasterMessage::decode(message);
    std::optional<embedder::Bytes> png;
    if (request) png = LocalTextPainter::drawTextToImage(*request);
    // GUI thread -> the asking thread's loop.
    reply.send(png ? Value(std::move(*png)) : Value());
}

embedder::Task<std::optional<embedder::Bytes>> UiProxy::drawTextToImageProxy(embedder::SendPort port,
                                                                             TextRasterRequest request) {
    // Asking thread -> GUI thread: the request travels as a copied value with its own reply path.
    const std::optional<Value> answer = co_await port.request(TextRasterMessage::encode(request));
    if (!answer || !answer->isBytes()) co_return std::nullopt;
    co_return answer->asBytes();
}

}  // namespace cutloom
