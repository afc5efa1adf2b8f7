#pragma once
// The records of the pass store: a pass as it was turned on, the ending of a pass, and a
// Claude Code run started for a topic. All three are written as compact JSON whose keys equal
// the field names; every key is a required text when reading, and other keys are ignored.
#include "platform/Json.h"

#include <optional>
#include <string>

namespace ApprovalCore {

struct PassRecord {
    std::string id;           // the signed request's id, and the stem of the record's file name
    std::string text;         // the pass text exactly as it was signed
    std::string payload;      // Base64 of the signed version-3 payload
    std::string signature;    // Base64 of the device's DER signature, as received
    std::string deviceId;     // the device that signed
    std::string activatedAt;  // fractional UTC stamp
    std::string topic;        // from the pass text
    std::string until;        // from the pass text, character for character

    platform::Json toJson() const;
    static std::optional<PassRecord> fromJson(const platform::Json& json);

    bool operator==(const PassRecord&) const = default;
};

struct PassEnd {
    std::string id;
    std::string at;   // fractional UTC stamp
    std::string why;  // one of PassStore::endReasons()

    platform::Json toJson() const;
    static std::optional<PassEnd> fromJson(const platform::Json& json);

    bool operator==(const PassEnd&) const = default;
};

struct PassRun {
    std::string topic;
    std::string kind;
    std::string startedAt;  // fractional UTC stamp

    platform::Json toJson() const;
    static std::optional<PassRun> fromJson(const platform::Json& json);

    bool operator==(const PassRun&) const = default;
};

}  // namespace ApprovalCore
