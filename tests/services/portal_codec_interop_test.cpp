// The portal stand-in and the app's codec are written apart; this pins them to one protocol.

#include "portal_codec.h"
#include "repositories/data_encode/data_encode_repository.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRandomGenerator>

namespace {

const QString kAlphabet = "5Mzu8SaTD6kPtdyn0lxKYmXBZN79bUQR2CjEAL4gVpcs1fqJeoWi3IvOHGrFhw";

TEST(PortalCodecInteropTest, AppRequestsDecodeAndPortalAnswersDecodeInTheApp) {
    // The app's encoder draws from a real random source bounded by its argument, so the 100 rounds
    // below can each produce a different payload for the same JSON.
    const vexaro::DataEncodeRepository app(
        kAlphabet, [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); });
    const vexaro::services::PortalCodec portal(kAlphabet);
    const QString json =
        R"({"device_id":"QUE6QkI6Q0M6REQ6RUU6RkY=","app_type":"Windows","app_name":"vexaro_app","version":"1.0.0"})";
    for (int i = 0; i < 100; ++i) {
        const auto payload = app.customEncode(json);
        ASSERT_TRUE(payload.has_value());
        // The portal must give back the request's exact UTF-8 bytes, not just equivalent JSON.
        EXPECT_EQ(portal.decodeRequest(*payload), json.toUtf8());

        // In the reverse direction, an answer the portal encodes must parse in the app as an
        // object with success true.
        const auto answer =
            app.customDecode(portal.encodeAnswer(R"({"success":true,"message":"ok"})"));
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->toObject().value("success").toBool());
    }
}

}  // namespace
