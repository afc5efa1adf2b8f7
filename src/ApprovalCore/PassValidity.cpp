// Whether a stored pass lets steps run now, the passes active now, the uses of a pass and the
// runs started under passes.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/RemotePassCheck.h"
#include "ApprovalCore/RemoteSignature.h"
#include "ApprovalCore/SettingsRuleWriter.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore {

namespace {

constexpr double fromSkew = 120;      // seconds a pass may start ahead of this computer's clock
constexpr double signedEarly = 1920;  // seconds a pass may be signed before its window opens
constexpr double runLifetime = 86400;

std::vector<std::string> splitAtBars(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

}  // namespace

std::optional<RemotePassText> PassStore::valid(const PassRecord& record, const std::vector<ApproverRecord>& approvers,
                                               platform::TimePoint now) {
    const auto payload = platform::base64Decode(record.payload);
    if (!payload) return std::nullopt;
    const auto approver = std::find_if(approvers.begin(), approvers.end(),
                                       [&](const ApproverRecord& a) { return a.deviceId == record.deviceId; });
    if (approver == approvers.end()) return std::nullopt;
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || SignedApproval::deviceId(*key) != approver->deviceId || !platform::isP256PublicKey(*key)) {
        return std::nullopt;
    }
    const auto der = platform::base64Decode(record.signature);
    if (!der || !platform::verifyP256(*key, *payload, *der)) return std::nullopt;

    // Invalid UTF-8 reads as U+FFFD, so a damaged field can never equal what it is compared with.
    const auto fields = splitAtBars(platform::utf8(platform::scalars(platform::textOf(*payload))));
    if (fields.size() != 8) return std::nullopt;
    if (fields[0] != RemoteSignature::tag || fields[1] != record.id) return std::nullopt;
    if (fields[2] != SignedApproval::sha256Hex(record.text)) return std::nullopt;
    if (fields[5] != "approve" || fields[7] != record.deviceId) return std::nullopt;
    const auto expiresAt = SignedApproval::date(fields[4]);
    const auto signedAt = SignedApproval::date(fields[6]);
    if (!expiresAt || !signedAt || *signedAt > *expiresAt) return std::nullopt;

    std::optional<RemotePassText> pass;
    try {
        pass = RemotePassText::parse(record.text);
    } catch (const ApprovalError&) {
        return std::nullopt;
    }
    if (RemotePassCheck::problem(*pass, std::nullopt, Unshipped::refuse)) return std::nullopt;
    if (pass->until != record.until || pass->topic != record.topic) return std::nullopt;
    const auto from = RemotePassText::date(pass->from);
    const auto until = RemotePassText::date(pass->until);
    if (!from || !until) return std::nullopt;
    if (*from > platform::addSeconds(now, fromSkew)) return std::nullopt;
    if (!(now < *until)) return std::nullopt;
    if (*signedAt < platform::addSeconds(*from, -signedEarly)) return std::nullopt;
    return pass;
}

std::vector<PassRecord> PassStore::unended(platform::TimePoint now) const {
    std::set<std::string> ended;
    for (const auto& end : readEnds()) ended.insert(end.id);
    for (const auto& id : revokeRequests()) ended.insert(id);
    std::vector<PassRecord> result;
    for (auto& record : records()) {
        if (ended.count(record.id)) continue;
        const auto until = RemotePassText::date(record.until);
        if (!until || !(now < *until)) continue;
        result.push_back(std::move(record));
    }
    return result;
}

std::vector<PassRecord> PassStore::active(platform::TimePoint now,
                                          const std::optional<std::vector<ApproverRecord>>& approvers) const {
    // Revocations that cannot be read keep every pass off rather than let an ended one back on.
    if (!endings() || revokeRequestsDamaged()) return {};
    auto result = unended(now);
    if (approvers) {
        std::erase_if(result, [&](const PassRecord& record) { return !valid(record, *approvers, now); });
    }
    return result;
}

int PassStore::uses(const std::string& id) const {
    const auto url = useLogURL();
    if (!isPlainFile(url)) return 0;
    const auto text = platform::readFile(url);
    if (!text) return 0;
    int count = 0;
    for (const auto& line : platform::splitAtLineFeeds(*text)) {
        if (line.empty()) continue;
        const auto json = platform::parseJson(line);
        if (!json || !json->is_object()) continue;
        if (platform::stringMember(*json, "kind") == std::optional<std::string>("use") &&
            platform::stringMember(*json, "id") == std::optional<std::string>(id)) {
            ++count;
        }
    }
    return count;
}

bool PassStore::recordRun(const std::string& sessionId, const std::string& topic, const std::string& kind,
                          platform::TimePoint now) const {
    if (!RemotePassCheck::isSessionId(sessionId) || !RemoteRuleWriter::isPlainId(topic)) return false;
    if (kind.empty() || kind.size() > 32 ||
        !std::all_of(kind.begin(), kind.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; })) {
        return false;
    }
    try {
        return withLock([&] {
            const Path url = runsURL();
            auto file = readRunsFile();
            const bool damaged = !file;
            std::map<std::string, PassRun> runs = file ? std::move(*file) : std::map<std::string, PassRun>{};
            const auto cutoff = platform::addSeconds(now, -runLifetime);
            for (auto it = runs.begin(); it != runs.end();) {
                const auto started = SignedApproval::date(it->second.startedAt);
                it = started && *started > cutoff ? std::next(it) : runs.erase(it);
            }
            runs[sessionId] = PassRun{topic, kind, SignedApproval::stamp(now)};
            ensureDirs();
            // A damaged file is kept aside before a write replaces it with less than it held.
            if (damaged) platform::keepDamagedAside(url, SignedApproval::stamp(now));
            platform::Json map = platform::Json::object();
            for (const auto& [session, run] : runs) map[session] = run.toJson();
            writePrivate(platform::Json{{"runs", map}}, url);
            return true;
        });
    } catch (const std::exception& error) {
        platform::log::warning("approvals", std::string("could not record a run under a pass: ") + error.what());
        return false;
    }
}

bool PassStore::sameScope(const RemotePassText& a, const RemotePassText& b) {
    return a.templateId == b.templateId && a.topic == b.topic && a.binding == b.binding &&
           a.subagents == b.subagents && a.home == b.home && a.params == b.params;
}

}  // namespace ApprovalCore
