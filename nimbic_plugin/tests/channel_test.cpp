// The channel "nimbic" between a UI side and the plug-in on the platform thread, with the engine's real
// texture registrar: ids, bridge addresses, unregistering, refused arguments and unknown methods.
#include <gtest/gtest.h>

#include <memory>

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "nimbic_plugin.h"
#include "support/channel_caller.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;

// A texture source registered with the registrar by someone other than the plug-in.
class ForeignTexture final : public embedder::PixelBufferTexture {
  public:
    // Only this object's identity in the registrar matters to the tests, so it has no picture to
    // offer.
    std::shared_ptr<const embedder::PixelBuffer> copyPixelBuffer() override { return nullptr; }
};

// Takes a Value rather than an integer so that the malformed cases can put text, a double, a bool
// or null under the same key.
Value idMap(Value id) {
    return Value(Value::Map{{"id", std::move(id)}});
}

class NimbicChannel : public ::testing::Test {
  protected:
    // Registration installs the plug-in on the engine before a test body makes its first call.
    void SetUp() override { NimbicPlugin::registerWith(engine_.registrarFor("NimbicPlugin")); }

    MethodResponse call(const std::string& method, Value argument = {}) {
        return caller_.call(channel_, method, std::move(argument));
    }
    std::int64_t registerTexture() {
        const MethodResponse response = call("registerTexture");
        // An EXPECT is used because ASSERT macros return without a value and so do not compile in
        // a function that returns one.
        EXPECT_TRUE(response.isSuccess() && response.value().isInt()) << response.toDebugString();
        return response.value().asInt();
    }
    ToolkitTetureBridge* bridgeOf(std::int64_t id) {
        // Null for an id the registrar does not know and also for a texture of another class. The
        // pointer owns nothing: the temporary reference ends with this statement, so it stays
        // valid only while someone else holds the bridge.
        return dynamic_cast<ToolkitTetureBridge*>(engine_.textures().texture(id).get());
    }

    // The order of these members matters: the engine is built on the caller's loop and the channel
    // on the engine's messenger, and they are destroyed in reverse.
    nimbic_test::ChannelCaller caller_;
    embedder::Engine engine_{caller_.loop()};
    embedder::MethodChannel channel_{engine_.uiMessenger(), "nimbic"};
};

TEST_F(NimbicChannel, RegisterAnswersFreshIdsAndOutputAnswersEachBridgeAddress) {
    const std::int64_t first = registerTexture();
    const std::int64_t second = registerTexture();
    EXPECT_GE(first, 1);
    EXPECT_GT(second, first);
    // Checked after both registrations, so the second must not have disturbed the first.
    for (std::int64_t id : {first, second}) {
        ToolkitTetureBridge* bridge = bridgeOf(id);
        ASSERT_NE(bridge, nullptr) << "the registrar holds the bridge of " << id;
        EXPECT_EQ(bridge->textureId(), id);
        const MethodResponse once = call("output", idMap(id));
        const MethodResponse twice = call("output", idMap(id));
        ASSERT_TRUE(once.isSuccess() && once.value().isInt()) << once.toDebugString();
        // The integer must be the address of the ToolkitTetureBridge object itself, not of some
        // base part of it, because the present callback gets it back as an untyped pointer.
        EXPECT_EQ(once.value().asInt(), static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(bridge)));
        EXPECT_EQ(twice.value(), once.value());
    }
    // Arguments of "registerTexture" are ignored.
    EXPECT_GT(call("registerTexture", idMap(first)).value().asInt(), second);
}

TEST_F(NimbicChannel, UnregisterDropsTheBridgeOnceAndTellsTheRegistrarOnce) {
    const std::int64_t id = registerTexture();
    // A weak reference lets the test watch the bridge without keeping it alive. It expires only
    // when the registrar and the plug-in have both let go, so this catches a leftover reference in
    // either.
    std::weak_ptr<embedder::PixelBufferTexture> bridge = engine_.textures().texture(id);
    ASSERT_FALSE(bridge.expired());

    const MethodResponse first = call("unregisterTexture", idMap(id));
    EXPECT_TRUE(first.isSuccess() && first.value().isNull()) << first.toDebugString();
    EXPECT_EQ(engine_.textures().texture(id), nullptr);
    EXPECT_TRUE(bridge.expired()) << "the plug-in keeps a bridge only until it is unregistered";
    EXPECT_TRUE(call("output", idMap(id)).value().isNull());

    // Repeating the call is no error: an id already dropped is answered like one never known, with
    // a null success.
    const MethodResponse second = call("unregisterTexture", idMap(id));
    EXPECT_TRUE(second.isSuccess() && second.value().isNull());
}

TEST_F(NimbicChannel, UnknownIdsAnswerNullAndNeverReachTheRegistrar) {
    // Registered first so that the refused calls below have a live bridge they could damage.
    const std::int64_t own = registerTexture();
    auto foreign = std::make_shared<ForeignTexture>();
    const std::int64_t foreignId = engine_.textures().registerTexture(foreign);
    // The foreign id is the telling one: the registrar knows it but the plug-in does not. If the
    // plug-in passed unknown ids on, this texture would be removed. The others are zero, negative
    // and far beyond the ids handed out here.
    for (std::int64_t id : {foreignId, std::int64_t{0}, std::int64_t{-1}, std::int64_t{987654}}) {
        const MethodResponse output = call("output", idMap(id));
        EXPECT_TRUE(output.isSuccess() && output.value().isNull()) << id << ": " << output.toDebugString();
        const MethodResponse unregistered = call("unregisterTexture", idMap(id));
        EXPECT_TRUE(unregistered.isSuccess() && unregistered.value().isNull()) << id;
    }
    EXPECT_EQ(engine_.textures().texture(foreignId), foreign) << "a texture the plug-in does not hold stays";
    EXPECT_NE(bridgeOf(own), nullptr);
}

struct Malformed {
    const char* name;
    Value argument;
};

// Uses WithParamInterface rather than TestWithParam because the fixture already derives from
// ::testing::Test, and a second such base would be ambiguous.
class NimbicChannelMalformed : public NimbicChannel, public ::testing::WithParamInterface<Malformed> {};

TEST_P(NimbicChannelMalformed, AnswersNullAndChangesNothing) {
    const std::int64_t id = registerTexture();
    // Copied because the text case is rewritten below. Its id is known only at run time: if
    // registration answered 7, the argument becomes "7", so a lenient parser would find a real
    // bridge and be noticed.
    Value argument = GetParam().argument;
    // Cases that name an id name the one just registered, in a form that is not a plain integer.
    if (argument.isMap() && argument.find("id") && argument.find("id")->isString())
        argument = idMap(std::to_string(id));
    for (const char* method : {"output", "unregisterTexture"}) {
        const MethodResponse response = call(method, argument);
        EXPECT_TRUE(response.isSuccess() && response.value().isNull())
            << method << ": " << response.toDebugString();
    }
    EXPECT_NE(bridgeOf(id), nullptr);
    // A well-formed call still gets an address, so the plug-in's own entry survived as well as the
    // registrar's.
    EXPECT_TRUE(call("output", idMap(id)).value().isInt());
}

// The double 1.0 and the bool true would both convert to 1, so the id's type must be checked, not
// coerced. The key "ID" differs from "id" only in case.
INSTANTIATE_TEST_SUITE_P(
    Arguments, NimbicChannelMalformed,
    ::testing::Values(Malformed{"none", Value()}, Malformed{"integer", Value(1)},
                      Malformed{"list", Value(Value::List{Value(1)})},
                      Malformed{"empty_map", Value(Value::Map{})},
                      Malformed{"other_key", Value(Value::Map{{"ID", Value(1)}})},
                      Malformed{"id_as_text", idMap("1")}, Malformed{"id_as_double", idMap(1.0)},
                      Malformed{"id_as_bool", idMap(true)}, Malformed{"id_as_null", idMap(Value())}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST_F(NimbicChannel, OtherMethodsAnswerNotImplemented) {
    // Names must match exactly: these include a wrong case, a trailing space, the empty name and a
    // mere prefix of a real method.
    for (const char* method : {"foo", "registertexture", "output ", "", "unregister"}) {
        // The argument has the proper form, so only the name can cause the answer. Not implemented
        // is distinct from the null success that bad arguments get.
        const MethodResponse response = call(method, idMap(1));
        EXPECT_TRUE(response.isNotImplemented()) << "\"" << method << "\": " << response.toDebugString();
    }
}

TEST(NimbicChannelWithoutRegistry, BridgesAreStoredUnderMinusOneAndALaterOneReplacesTheEarlier) {
    nimbic_test::ChannelCaller caller;
    embedder::Engine engine(caller.loop());
    embedder::MethodChannel channel(engine.uiMessenger(), "nimbic");
    // With no texture registry there is nobody to hand out ids, so each bridge gets -1 and they
    // all share one entry.
    NimbicPlugin::install(engine.platformMessenger(), nullptr);

    EXPECT_EQ(caller.call(channel, "registerTexture").value(), Value(-1));
    const Value firstAddress = caller.call(channel, "output", idMap(-1)).value();
    ASSERT_TRUE(firstAddress.isInt());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(caller.call(channel, "registerTexture").value(), Value(-1));
    // The text is written when a bridge is destroyed, so seeing it exactly once shows that the
    // second registration released the first bridge and kept its own.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "deinit\n\n") << "the earlier bridge is released";
    EXPECT_TRUE(caller.call(channel, "output", idMap(-1)).value().isInt());
    // Here -1 is a real key and removes the entry; in the tests with a registry the same id is
    // unknown.
    EXPECT_TRUE(caller.call(channel, "unregisterTexture", idMap(-1)).value().isNull());
    EXPECT_TRUE(caller.call(channel, "output", idMap(-1)).value().isNull());
}

}  // namespace
