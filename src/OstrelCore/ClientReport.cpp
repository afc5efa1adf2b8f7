#include "OstrelCore/ClientReport.h"

#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <system_error>

namespace OstrelCore {

namespace fs = std::filesystem;
using platform::Json;

Json ClientReport::toJson() const {
    Json blocksJson = Json::object();
    for (const auto& [type, support] : blocks) blocksJson[type] = support.toJson();
    Json json = {{"id", id}, {"app", app}, {"catalog", catalog}, {"seenAt", seenAt}, {"blocks", blocksJson}};
    if (build) json["build"] = *build;
    if (name) json["name"] = *name;
    if (diagnostics) json["diagnostics"] = diagnostics->toJson();
    return json;
}

std::optional<ClientReport> ClientReport::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    ClientReport report;
    const auto id = JsonRead::strictText(json, "id", ok);
    const auto app = JsonRead::strictText(json, "app", ok);
    const auto seenAt = JsonRead::strictText(json, "seenAt", ok);
    report.build = JsonRead::strictText(json, "build", ok);
    report.name = JsonRead::strictText(json, "name", ok);
    if (!ok || !id || !app || !seenAt) return std::nullopt;
    report.id = *id;
    report.app = *app;
    report.seenAt = *seenAt;

    const auto catalog = json.find("catalog");
    if (catalog == json.end()) return std::nullopt;
    const auto version = JsonRead::wholeNumber(*catalog);
    if (!version) return std::nullopt;
    report.catalog = *version;

    const auto blocks = json.find("blocks");
    if (blocks == json.end() || !blocks->is_object()) return std::nullopt;
    for (const auto& [type, value] : blocks->items()) {
        auto support = BlockSupport::fromJson(value);
        if (!support) return std::nullopt;
        report.blocks.emplace(type, std::move(*support));
    }

    if (const auto diagnostics = json.find("diagnostics"); diagnostics != json.end() && !diagnostics->is_null()) {
        report.diagnostics = ClientDiagnostics::fromJson(*diagnostics);
        if (!report.diagnostics) return std::nullopt;
    }
    return report;
}

std::string ClientReport::signature() const {
    std::vector<std::string> parts = {id, app, build.value_or(""), name.value_or(""), std::to_string(catalog)};
    // The map keeps its types in ascending byte order, which is the order the signature needs.
    for (const auto& [type, support] : blocks) {
        std::string features;
        if (support.features) {
            for (std::size_t i = 0; i < support.features->size(); ++i) {
                if (i > 0) features += "+";
                features += (*support.features)[i];
            }
        }
        const std::string enabled = support.enabled ? (*support.enabled ? "on" : "off") : "";
        parts.push_back(type + "=" + std::to_string(support.v) + "/" + features + "/" + enabled);
    }
    parts.push_back(diagnostics ? diagnostics->updatedAt : "");

    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += "|";
        joined += parts[i];
    }
    return joined;
}

namespace ClientsFile {

WriteError::WriteError() : std::runtime_error("couldn’t write clients.json") {}

fs::path url(const fs::path& dir) { return dir / name; }

std::vector<ClientReport> read(const fs::path& dir) {
    std::vector<ClientReport> reports;
    const auto text = platform::readFile(url(dir));
    if (!text) return reports;
    const auto json = platform::parseJson(*text);
    if (!json || !json->is_object()) return reports;
    const auto devices = json->find("devices");
    if (devices == json->end() || !devices->is_array()) return reports;
    for (const auto& element : *devices) {
        if (!element.is_object() && !element.is_array()) continue;
        if (auto report = ClientReport::fromJson(element)) reports.push_back(std::move(*report));
    }
    return reports;
}

void merge(const ClientReport& report, const fs::path& dir) {
    AtomicFile::createPrivateFolders(dir);
    if (std::error_code error; !fs::is_directory(dir, error)) {
        throw fs::filesystem_error("could not create the folder", dir, std::make_error_code(std::errc::not_a_directory));
    }
    const auto written = FileLock::with(url(dir), lockWait, [&]() -> bool {
        std::vector<ClientReport> list = {report};
        for (auto& other : read(dir)) {
            if (other.id != report.id) list.push_back(std::move(other));
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const ClientReport& a, const ClientReport& b) { return a.seenAt > b.seenAt; });
        if (list.size() > keep) list.resize(keep);

        Json devices = Json::array();
        for (const auto& entry : list) devices.push_back(entry.toJson());
        try {
            platform::writeFileAtomically(url(dir), platform::writeJson(Json{{"devices", devices}}));
        } catch (const std::exception& error) {
            platform::log::warning("clients", std::string("could not write clients.json: ") + error.what());
            return false;
        }
        return true;
    });
    if (!written || !*written) throw WriteError();
}

}  // namespace ClientsFile

namespace BlockCatalog {

ClientReport report(const std::string& id, const std::string& app, const std::optional<std::string>& build,
                    const std::optional<std::string>& name, const std::optional<ClientDiagnostics>& diagnostics,
                    platform::TimePoint now) {
    ClientReport report;
    report.id = id;
    report.app = app;
    report.build = build;
    report.name = name;
    report.catalog = version;
    report.seenAt = ISO8601::now(now);
    report.blocks = supported();
    if (diagnostics && !diagnostics->isEmpty()) report.diagnostics = diagnostics;
    return report;
}

}  // namespace BlockCatalog

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::ClientReport>::operator()(const OstrelCore::ClientReport& report) const noexcept {
    // The signature covers every field but seenAt and the digest's other fields; those two are
    // mixed in so that reports that differ anywhere rarely share a hash.
    std::size_t hash = std::hash<std::string>{}(report.signature());
    const auto mix = [&hash](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    mix(std::hash<std::string>{}(report.seenAt));
    mix(report.build.has_value());
    mix(report.name.has_value());
    mix(report.diagnostics ? std::hash<std::string>{}(report.diagnostics->toJson().dump()) : 0);
    return hash;
}
