#include "ApprovalCore/OrderApproval.h"

#include "ApprovalCore/EndorsedKey.h"
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ApprovalCore {

using platform::Json;

namespace {

constexpr std::array<const char*, 6> kOriginNames = {"typed", "dictated", "chip", "block", "imported", "agent"};

// A text member, absent when missing or of another type.
std::optional<std::string> textOf(const Json& object, const char* key) { return platform::stringMember(object, key); }

// A non-empty text member, absent otherwise.
std::optional<std::string> nonEmptyTextOf(const Json& object, const char* key) {
    auto text = textOf(object, key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// The stored "v" of a signature: a whole number that fits, else 0.
int lenientFormat(const Json& object) {
    const auto it = object.find("v");
    if (it == object.end() || !it->is_number()) return 0;
    if (it->is_number_unsigned()) {
        const auto value = it->get<unsigned long long>();
        return value <= static_cast<unsigned long long>(std::numeric_limits<int>::max()) ? static_cast<int>(value) : 0;
    }
    if (it->is_number_integer()) {
        const auto value = it->get<long long>();
        return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()
                   ? static_cast<int>(value)
                   : 0;
    }
    const double value = it->get<double>();
    if (std::trunc(value) != value || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(value);
}

std::string joined(const std::vector<std::string>& fields) {
    std::string text = OrderApproval::payloadTag;
    for (const auto& field : fields) text += "|" + field;
    return text;
}

}  // namespace

std::string toString(MessageOrigin origin) { return kOriginNames[static_cast<size_t>(origin)]; }

std::optional<MessageOrigin> messageOriginFromString(std::string_view raw) {
    for (const auto origin : allMessageOrigins) {
        if (raw == kOriginNames[static_cast<size_t>(origin)]) return origin;
    }
    return std::nullopt;
}

bool qualifies(MessageOrigin origin) { return origin == MessageOrigin::typed || origin == MessageOrigin::dictated; }

Json OrderSignature::toJson() const {
    return {{"v", v},        {"origin", origin},       {"deviceId", deviceId},
            {"at", at},      {"textHash", textHash},   {"signature", signature}};
}

std::optional<OrderSignature> OrderSignature::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    OrderSignature record;
    record.v = json::requiredInt(json, "v", ok).value_or(0);
    record.origin = json::requiredString(json, "origin", ok).value_or("");
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.at = json::requiredString(json, "at", ok).value_or("");
    record.textHash = json::requiredString(json, "textHash", ok).value_or("");
    record.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok) return std::nullopt;
    return record;
}

std::optional<OrderSignature> OrderSignature::fromMessageJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto origin = textOf(json, "origin");
    auto deviceId = textOf(json, "deviceId");
    auto at = textOf(json, "at");
    auto textHash = textOf(json, "textHash");
    auto signature = textOf(json, "signature");
    if (!origin || !deviceId || !at || !textHash || !signature) return std::nullopt;
    return OrderSignature{lenientFormat(json), std::move(*origin), std::move(*deviceId),
                          std::move(*at),      std::move(*textHash), std::move(*signature)};
}

std::optional<OrderMessage> OrderMessage::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = nonEmptyTextOf(json, "id");
    if (!id) return std::nullopt;
    OrderMessage message;
    message.id = std::move(*id);
    message.from = textOf(json, "from").value_or("");
    message.text = textOf(json, "text").value_or("");
    message.at = textOf(json, "at");
    message.origin = textOf(json, "origin");
    if (const auto order = json.find("order"); order != json.end()) message.order = OrderSignature::fromMessageJson(*order);
    // A builder's result is posted by a job of its own, yet it is meant to read like an
    // ordinary message, so it carries no job here.
    if (auto job = nonEmptyTextOf(json, "job"); job && *job != "builder-result") message.job = std::move(job);
    message.session = nonEmptyTextOf(json, "session");
    return message;
}

namespace OrderApproval {

std::string normalized(std::string_view text) { return platform::nfc(text); }

std::string textHash(std::string_view text) { return SignedApproval::sha256Hex(normalized(text)); }

bool fieldsOK(const std::vector<std::string>& fields) { return EndorsedKey::fieldsOK(fields); }

platform::Bytes canonicalPayload(const std::string& topicId, const std::string& messageId, const std::string& text,
                                 const std::string& at, const std::string& deviceId, const std::string& origin) {
    const std::vector<std::string> fields = {topicId, messageId, textHash(text), at, deviceId, origin};
    if (!fieldsOK(fields)) throw ApprovalError::refused(badFieldRefusal);
    return platform::bytesOf(joined(fields));
}

OrderSignature sign(const std::string& topicId, const std::string& messageId, const std::string& text,
                    const std::string& at, MessageOrigin origin, ApprovalSigner& signer) {
    if (!qualifies(origin)) throw ApprovalError::refused(originRefusal);
    const std::string deviceId = SignedApproval::deviceId(signer.publicKeyX963());
    const std::string hash = textHash(text);
    const std::vector<std::string> fields = {topicId, messageId, hash, at, deviceId, toString(origin)};
    if (!fieldsOK(fields)) throw ApprovalError::refused(badFieldRefusal);
    const platform::Bytes signature = signer.signature(platform::bytesOf(joined(fields)));
    return OrderSignature{format, toString(origin), deviceId, at, hash, platform::base64Encode(signature)};
}

}  // namespace OrderApproval

}  // namespace ApprovalCore
