#include "OstrelCore/ModelLine.h"

#include "OstrelCore/TopicTodos.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace OstrelCore::ChatUIRule {
namespace {

// Numeric scalars, "-" and "." make up a version; anything else ends it.
bool isVersionCharacter(const std::string& character) {
    if (character == "-" || character == ".") return true;
    const auto scalars = platform::scalars(character);
    return !scalars.empty() && platform::isNumber(scalars.front());
}

std::vector<std::string> versionPieces(const std::string& rest) {
    std::string run;
    for (const auto& character : platform::characters(rest)) {
        if (isVersionCharacter(character)) {
            run += character;
        } else if (!run.empty()) {
            break;
        }
    }
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : run + "-") {
        if (c == '-' || c == '.') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
            if (pieces.size() == 2) break;
        } else {
            piece += c;
        }
    }
    return pieces;
}

}  // namespace

std::optional<std::string> modelName(const std::optional<std::string>& model) {
    if (!model) return std::nullopt;
    const auto id = platform::lowercased(*model);
    for (const std::string family : {"opus", "sonnet", "haiku", "fable"}) {
        const auto found = id.find(family);
        if (found == std::string::npos) continue;
        std::string name = family;
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        const auto pieces = versionPieces(id.substr(found + family.size()));
        const bool short_ = std::all_of(pieces.begin(), pieces.end(),
                                        [](const std::string& piece) { return platform::characterCount(piece) <= 2; });
        if (pieces.empty() || !short_) return name;
        return name + " " + pieces.front() + (pieces.size() > 1 ? "." + pieces[1] : "");
    }
    return std::nullopt;
}

std::optional<std::string> effortName(const std::optional<std::string>& effort) {
    if (!effort) return std::nullopt;
    const auto level = platform::lowercased(platform::trimWhitespaceAndNewlines(*effort));
    if (level == "low") return "Low";
    if (level == "medium" || level == "med") return "Medium";
    if (level == "high") return "High";
    if (level == "xhigh") return "XHigh";
    if (level == "max") return "Max";
    return std::nullopt;
}

std::optional<std::string> modelLine(const std::optional<std::string>& model, const std::optional<std::string>& effort,
                                     const std::string& elapsed) {
    std::vector<std::string> parts;
    if (auto name = modelName(model)) parts.push_back(*name);
    if (auto name = effortName(effort)) parts.push_back(*name);
    if (parts.empty()) return std::nullopt;
    if (!elapsed.empty()) parts.push_back(elapsed);
    std::string line;
    for (const auto& part : parts) line += (line.empty() ? "" : std::string(separator)) + part;
    return line;
}

std::string elapsed(const std::optional<platform::TimePoint>& since, platform::TimePoint now) {
    if (!since) return "";
    return durationLabel(std::max(0.0, platform::secondsBetween(*since, now)));
}

std::string durationLabel(double seconds) {
    const auto minutes = static_cast<long long>(std::floor(std::max(0.0, seconds) / 60));
    if (minutes < 60) return std::to_string(minutes) + " min";
    const long long hours = minutes / 60;
    const long long rest = minutes % 60;
    if (rest == 0) return std::to_string(hours) + " h";
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02lld", rest);
    return std::to_string(hours) + " h " + tail;
}

}  // namespace OstrelCore::ChatUIRule
