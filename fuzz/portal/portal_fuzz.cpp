// Any bytes as a portal answer body: the reader must never crash, and what it reads is what a
// document reader makes of the body (the object, then its "data" text decoded), but that it also
// takes reals outside a double's range, which Qt's reader refuses. It may refuse beyond that
// reader only what a strict JSON parser refuses too (Qt's reader takes numbers such as "-.5" and
// raw control characters in strings).
#include "repositories/data_encode/data_encode_repository.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <cstdlib>

using namespace vexaro;

namespace {

const QString kAlphabet =
    QStringLiteral("5Mzu8SaTD6kPtdyn0lxKYmXBZN79bUQR2CjEAL4gVpcs1fqJeoWi3IvOHGrFhw");

std::optional<QJsonValue> documentReading(const QByteArray& body, QJsonParseError& error) {
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (data.isNull() || data.isUndefined())
        return QJsonValue(QJsonValue::Null);
    if (!data.isString())
        return std::nullopt;
    return DataEncodeRepository(kAlphabet, [](int) { return 0; }).customDecode(data.toString());
}

bool strictlyJson(const QByteArray& body) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    return !parser.parse(body.constData(), size_t(body.size())).get(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonValue> ours = DataEncodeRepository::decodeAnswer(body, kAlphabet);
    QJsonParseError error{};
    const std::optional<QJsonValue> reference = documentReading(body, error);
    if (ours && ours != reference && error.error != QJsonParseError::IllegalNumber)
        std::abort();
    if (!ours && reference && strictlyJson(body))
        std::abort();
    return 0;
}
