#pragma once
// Typed-message orders: a message the person typed or dictated in a board topic, signed when
// it is written, can approve one exact action. This header holds the vocabulary shared by
// every part of the order path: where a message came from, the signature stored with it, the
// view of a board message that verification reads, and the canonical order text.
//
// Other headers of the order path add their own members to the OrderApproval namespace.
#include "ApprovalCore/Approver.h"
#include "platform/Crypto.h"
#include "platform/Json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

// Where a board message came from. Stored as its raw text.
enum class MessageOrigin { typed, dictated, chip, block, imported, agent };

// Every origin, in declaration order.
inline constexpr std::array<MessageOrigin, 6> allMessageOrigins = {
    MessageOrigin::typed, MessageOrigin::dictated, MessageOrigin::chip,
    MessageOrigin::block, MessageOrigin::imported, MessageOrigin::agent};

// "typed", "dictated", "chip", "block", "imported", "agent".
std::string toString(MessageOrigin origin);
// Exact, case-sensitive match of a raw value; absent for any other text.
std::optional<MessageOrigin> messageOriginFromString(std::string_view raw);
// Only what the person typed or dictated may be signed; a chip, a block, an import or an
// agent's message never approves anything.
bool qualifies(MessageOrigin origin);

// The signature of one message, stored as the "order" value of the board message.
struct OrderSignature {
    int v = 0;
    std::string origin;    // raw value of the signed origin
    std::string deviceId;  // first 16 hex digits of the SHA-256 of the signing key
    std::string at;        // the message's time stamp, exactly as stored with it
    std::string textHash;  // OrderApproval::textHash of the message text
    std::string signature; // base64 DER ECDSA P-256 over the canonical order text

    // The stored form: "v" as a number, the other five as texts.
    platform::Json toJson() const;
    // The record's own coded form: all six keys required ("v" a whole number).
    static std::optional<OrderSignature> fromJson(const platform::Json& json);
    // Reads the "order" value of a board message leniently: an object whose five text keys
    // are texts (empty ones too); "v" is 0 when missing or not a number. Never throws.
    static std::optional<OrderSignature> fromMessageJson(const platform::Json& json);

    bool operator==(const OrderSignature&) const = default;
};

// The view of one board message that order verification reads out of a topic's thread.
struct OrderMessage {
    std::string id;  // never empty
    std::string from;
    std::string text;
    std::optional<std::string> at;
    std::optional<std::string> origin;  // raw origin as stored, not validated
    std::optional<OrderSignature> order;
    std::optional<std::string> job;      // absent for "builder-result" and empty jobs
    std::optional<std::string> session;  // the Claude Code session that wrote the message

    // Reads one message object of a thread in board.json; absent when "id" is not a
    // non-empty text. Values of the wrong type read as missing. Never throws.
    static std::optional<OrderMessage> fromJson(const platform::Json& json);

    bool operator==(const OrderMessage&) const = default;
};

namespace OrderApproval {

inline constexpr int format = 1;
inline constexpr const char* payloadTag = "quellit-order-v1";
inline constexpr const char* keyTag = "quellit-order-key-v1";
inline constexpr const char* keysFileName = "approvers-order.json";
inline constexpr const char* sessionsFileName = "order-sessions.json";
inline constexpr const char* endsFileName = "order-session-ends.json";

inline constexpr const char* badFieldRefusal = "a field of the message is empty or contains “|” or a line break";
inline constexpr const char* originRefusal = "only messages he typed or dictated are signed";

// The text in Unicode Normalization Form C; nothing else changes.
std::string normalized(std::string_view text);
// Lower-case hex SHA-256 of the UTF-8 bytes of normalized(text).
std::string textHash(std::string_view text);
// True when every field is non-empty and holds none of "|", a line feed or a carriage return.
bool fieldsOK(const std::vector<std::string>& fields);

// "quellit-order-v1|topic|message|textHash(text)|at|deviceId|origin" as UTF-8; throws
// ApprovalError::refused (badFieldRefusal) when a field breaks the field rule.
platform::Bytes canonicalPayload(const std::string& topicId, const std::string& messageId, const std::string& text,
                                 const std::string& at, const std::string& deviceId, const std::string& origin);

// Signs a message for its topic. Throws ApprovalError::refused for an origin that does not
// qualify (before the signer is asked anything) or a bad field; the signer's own failure
// passes through unchanged.
OrderSignature sign(const std::string& topicId, const std::string& messageId, const std::string& text,
                    const std::string& at, MessageOrigin origin, ApprovalSigner& signer);

}  // namespace OrderApproval

}  // namespace ApprovalCore
