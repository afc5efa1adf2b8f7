// Turning a signed pass on: the record is stored once, a pass of the same scope on the same
// topic gives way, and any other active pass on that topic makes the activation fail.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/RemotePassCheck.h"
#include "ApprovalCore/RemoteSignature.h"
#include "ApprovalCore/SettingsRuleWriter.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Crypto.h"

namespace ApprovalCore {

PassStore::Activation PassStore::activate(const std::string& id, const SignedApprovalRequest& request,
                                          const ApprovalSignature& signature, platform::TimePoint now) const {
    if (!RemoteRuleWriter::isPlainId(id)) return Activation::refused("the request id is not plain");
    std::optional<RemotePassText> pass;
    try {
        pass = RemotePassText::parse(request.action);
    } catch (const ApprovalError&) {
        return Activation::refused("the signed text is not a pass in its exact form");
    }
    if (auto problem = RemotePassCheck::problem(*pass, now, Unshipped::refuse)) return Activation::refused(*problem);
    const auto payload = RemoteSignature::payload(id, request, signature);
    if (!payload) return Activation::refused("the signature can't be stored");

    const PassRecord record{id,
                            request.action,
                            platform::base64Encode(*payload),
                            signature.signature,
                            signature.deviceId,
                            SignedApproval::stamp(now),
                            pass->topic,
                            pass->until};

    try {
        return withLock([&]() -> Activation {
            // An ending list that cannot be read might hold this pass's ending; nothing is turned on then.
            const auto ends = endings();
            if (!ends) throw ApprovalError::refused(endsDamagedSentence);
            for (const auto& end : *ends) {
                if (end.id == id) return Activation::refused("this pass already ended");
            }
            std::vector<std::string> replaced;
            // Passes that a damaged request file keeps off still hold their topic: they come back on
            // once it is repaired, so they are counted here as the plain reader sees them.
            for (const auto& other : unended(now)) {
                if (other.topic != record.topic || other.id == id) continue;
                try {
                    if (!sameScope(RemotePassText::parse(other.text), *pass)) {
                        return Activation::refused("this topic already has a pass");
                    }
                } catch (const ApprovalError&) {
                    return Activation::refused("this topic already has a pass");
                }
                replaced.push_back(other.id);
            }
            ensureDirs();
            if (!replaced.empty()) {
                const auto current = endings();
                if (!current) throw ApprovalError::refused(endsDamagedSentence);
                std::vector<PassEnd> updated = *current;
                std::set<std::string> ended;
                for (const auto& end : updated) ended.insert(end.id);
                for (const auto& other : replaced) {
                    if (ended.insert(other).second) updated.push_back({other, SignedApproval::stamp(now), "extended"});
                }
                writeEnds(updated);
            }
            writeExclusive(encode(record.toJson()), recordURL(id));
            return Activation::on(record);
        });
    } catch (const std::exception& error) {
        return Activation::refused("could not store the pass (" + std::string(error.what()) + ")");
    }
}

}  // namespace ApprovalCore
