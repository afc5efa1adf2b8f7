#include "ApprovalCore/OrderApprovalSetting.h"

#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <cmath>

namespace ApprovalCore {

using platform::Json;

namespace {

constexpr double kLargestVersion = 1'000'000'000'000.0;

const Json* member(const std::optional<Json>& value, const char* key) {
    if (!value || !value->is_object()) return nullptr;
    const auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

// A local copy that is present but does not read as a JSON object held a spent list that a
// write would lose, so it is kept aside first.
void keepDamagedAside(const std::filesystem::path& url) {
    if (!RecordFile::isPresent(url)) return;
    if (const auto text = platform::readFile(url)) {
        if (const auto json = platform::parseJson(*text); json && json->is_object()) return;
    }
    try {
        RecordFile::keepAside(url, platform::Clock::now());
    } catch (const platform::FileError& error) {
        throw ApprovalError::refused(std::string(error.what()) + "; the switch was not changed");
    }
}

void keepNewest(std::vector<std::string>& list) {
    if (list.size() > OrderApproval::maxSpentSwitchKeys) {
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(OrderApproval::maxSpentSwitchKeys));
    }
}

}  // namespace

namespace OrderApproval {

bool isOn(const std::optional<Json>& value) {
    const Json* on = member(value, "on");
    return on && on->is_boolean() && on->get<bool>();
}

std::optional<std::int64_t> version(const std::optional<Json>& value) {
    const Json* number = member(value, "version");
    if (!number || !number->is_number()) return std::nullopt;  // is_number() excludes booleans
    const double read = number->get<double>();
    if (std::floor(read) != read || read < 1 || read > kLargestVersion) return std::nullopt;
    return static_cast<std::int64_t>(read);
}

bool switchOn(const std::optional<Json>& local, const std::optional<Json>& synced) {
    if (!isOn(local) || !isOn(synced)) return false;
    const auto localVersion = version(local);
    const auto syncedVersion = version(synced);
    return localVersion && syncedVersion && *localVersion == *syncedVersion;
}

OrderSwitchChange nextSwitch(const std::optional<Json>& current, bool on, std::optional<std::int64_t> baseVersion,
                             const std::optional<OrderKeyRecord>& key, const std::vector<std::string>& spentKeys,
                             const std::vector<ApproverRecord>& parents, const std::optional<std::string>& by,
                             platform::TimePoint now) {
    const std::int64_t currentVersion = version(current).value_or(0);
    const std::string stamp = SignedApproval::stamp(now);
    const auto refuse = [](const char* sentence) { return OrderSwitchChange{std::nullopt, sentence}; };

    if (!on) {
        return {OrderApprovalSetting{false, currentVersion + 1, stamp, by, std::nullopt, std::nullopt}, std::nullopt};
    }
    if (!baseVersion) return refuse("turning it on must say which switch state the device saw; update the app");
    if (*baseVersion != currentVersion) {
        return refuse("the switch changed since that device looked at it; turn it on again");
    }
    if (!key) return refuse("turning it on needs this device's endorsed message key (one touch)");
    if (!key->approver(parents)) return refuse("the message key is not endorsed by a device enrolled on this computer");
    if (std::find(spentKeys.begin(), spentKeys.end(), key->deviceId) != spentKeys.end()) {
        return refuse("that touch already turned it on once; turn it on again on the device");
    }
    const auto endorsedAt = SignedApproval::date(key->endorsedAt);
    if (!endorsedAt || platform::secondsBetween(now, *endorsedAt) > clockSkew ||
        platform::secondsBetween(*endorsedAt, now) > switchOnProofWindow) {
        return refuse("turning it on needs a touch in the last 10 minutes (check the device's clock)");
    }
    return {OrderApprovalSetting{true, *baseVersion + 1, stamp, by, key, std::nullopt}, std::nullopt};
}

}  // namespace OrderApproval

Json OrderApprovalSetting::toJson() const {
    Json json = boardJson();
    if (key) json["key"] = key->toJson();
    if (spentKeys) json["spentKeys"] = *spentKeys;
    return json;
}

Json OrderApprovalSetting::boardJson() const {
    Json json = Json::object();
    json["on"] = on;
    if (version) json["version"] = *version;
    if (changedAt) json["changedAt"] = *changedAt;
    if (by) json["by"] = *by;
    return json;
}

std::optional<OrderApprovalSetting> OrderApprovalSetting::fromJson(const std::optional<Json>& value) {
    if (!value || !value->is_object()) return std::nullopt;
    OrderApprovalSetting setting;
    setting.on = OrderApproval::isOn(value);
    setting.version = OrderApproval::version(value);
    setting.changedAt = platform::stringMember(*value, "changedAt");
    setting.by = platform::stringMember(*value, "by");
    if (const Json* key = member(value, "key"); key && key->is_object()) setting.key = OrderKeyRecord::fromJson(*key);
    if (const Json* spent = member(value, "spentKeys"); spent && spent->is_array()) {
        std::vector<std::string> list;
        bool allTexts = true;
        for (const auto& element : *spent) {
            if (!element.is_string()) {
                allTexts = false;
                break;
            }
            list.push_back(element.get<std::string>());
        }
        if (allTexts) setting.spentKeys = std::move(list);
    }
    return setting;
}

bool OrderApprovalSetting::shown(const std::optional<OrderApprovalSetting>& local,
                                 const std::optional<OrderApprovalSetting>& synced) {
    if (!local && !synced) return false;
    if (!local) return synced->on;
    if (!synced) return local->on;
    const std::int64_t localVersion = local->version.value_or(0);
    const std::int64_t syncedVersion = synced->version.value_or(0);
    if (localVersion == syncedVersion) return local->on && synced->on;
    return localVersion > syncedVersion ? local->on : synced->on;
}

std::optional<Json> ApprovalFiles::localOrderApproval() const {
    const auto text = platform::readFile(orderSettingURL());
    if (!text) return std::nullopt;
    return platform::parseJson(*text);
}

std::optional<Json> ApprovalFiles::syncedOrderApproval() const {
    // Read without the board's lock: its writer replaces the whole file in one rename.
    const auto text = platform::readFile(boardURL());
    if (!text) return std::nullopt;
    const auto board = platform::parseJson(*text);
    if (!board || !board->is_object()) return std::nullopt;
    const auto found = board->find(OrderApproval::boardKey);
    if (found == board->end()) return std::nullopt;
    return *found;
}

bool ApprovalFiles::orderApprovalOn() const {
    const auto local = localOrderApproval();
    if (!OrderApproval::switchOn(local, syncedOrderApproval())) return false;
    const auto setting = OrderApprovalSetting::fromJson(local);
    if (!setting || !setting->key) return false;
    if (!setting->key->approver(approvers())) return false;
    const auto records = orderKeyRecords();
    return std::find(records.begin(), records.end(), *setting->key) != records.end();
}

void ApprovalFiles::writeOrderSwitch(const OrderApprovalSetting& setting) const {
    locked(orderSettingURL(), standardWait, [&] {
        keepDamagedAside(orderSettingURL());
        const auto current = OrderApprovalSetting::fromJson(localOrderApproval());
        std::vector<std::string> spent = current && current->spentKeys ? *current->spentKeys : std::vector<std::string>{};
        if (setting.on && setting.key &&
            std::find(spent.begin(), spent.end(), setting.key->deviceId) == spent.end()) {
            spent.push_back(setting.key->deviceId);
        }
        keepNewest(spent);
        OrderApprovalSetting written = setting;
        written.spentKeys = std::move(spent);
        if (!written.on) written.key.reset();
        writePrivate(written.toJson(), orderSettingURL());
    });
}

void ApprovalFiles::forceOrderSwitchOff(const std::optional<std::string>& by, platform::TimePoint now) const {
    const std::int64_t localVersion = OrderApproval::version(localOrderApproval()).value_or(0);
    const std::int64_t syncedVersion = OrderApproval::version(syncedOrderApproval()).value_or(0);
    writeOrderSwitch(OrderApprovalSetting{false, std::max(localVersion, syncedVersion) + 1, SignedApproval::stamp(now),
                                          by, std::nullopt, std::nullopt});
}

void ApprovalFiles::markSwitchKeySpent(const std::string& keyId) const {
    locked(orderSettingURL(), standardWait, [&] {
        keepDamagedAside(orderSettingURL());
        OrderApprovalSetting setting = OrderApprovalSetting::fromJson(localOrderApproval()).value_or(OrderApprovalSetting{});
        std::vector<std::string> spent = setting.spentKeys.value_or(std::vector<std::string>{});
        if (std::find(spent.begin(), spent.end(), keyId) != spent.end()) return;
        spent.push_back(keyId);
        keepNewest(spent);
        setting.spentKeys = std::move(spent);
        writePrivate(setting.toJson(), orderSettingURL());
    });
}

std::vector<std::string> ApprovalFiles::spentSwitchKeys() const {
    const auto setting = OrderApprovalSetting::fromJson(localOrderApproval());
    return setting && setting->spentKeys ? *setting->spentKeys : std::vector<std::string>{};
}

}  // namespace ApprovalCore
