#include "ApprovalCore/RemoteResultLine.h"

#include "ApprovalCore/RemoteAudit.h"

#include <cmath>

namespace ApprovalCore {

platform::Json RemoteLineRef::toJson() const { return {{"id", id}, {"result", result}, {"at", at}}; }

std::optional<RemoteLineRef> RemoteLineRef::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = platform::stringMember(json, "id");
    const auto result = platform::stringMember(json, "result");
    const auto at = platform::stringMember(json, "at");
    if (!id || !result || !at) return std::nullopt;
    return RemoteLineRef{*id, *result, *at};
}

namespace RemoteResultLine {

std::string keepEnd(std::string_view text, std::size_t max) { return RemoteApply::keepEnd(text, max); }

std::string fenced(std::string_view text) {
    size_t longest = 0;
    size_t run = 0;
    for (char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(std::max<size_t>(3, longest + 1), '`');
    std::string out = fence + "\n" + std::string(text);
    if (text.empty() || text.back() != '\n') out += "\n";
    return out + fence;
}

std::string duration(std::optional<std::int64_t> milliseconds) {
    if (!milliseconds) return "? s";
    const auto seconds = static_cast<std::int64_t>(std::llround(static_cast<double>(*milliseconds) / 1000.0));
    if (seconds <= 59) return std::to_string(seconds) + " s";
    const auto minutes = seconds / 60;
    const auto rest = seconds % 60;
    return std::to_string(minutes) + " min" + (rest != 0 ? " " + std::to_string(rest) + " s" : "");
}

std::string text(const RemoteLogLine& line) {
    if (line.kind == "script") {
        std::string block;
        if (line.output) {
            const std::string kept = keepEnd(*line.output, posted);
            if (!kept.empty()) block = "\n" + fenced(kept);
        }
        const std::string& r = line.result;
        if (r == "running") return "Running the script you signed on this Mac.";
        if (r == "ran" || r == "failed") {
            return "Ran the script you signed, once (exit " + (line.exit ? std::to_string(*line.exit) : "?") + ", " +
                   duration(line.durationMs) + "). Output (secrets hidden, end kept):" +
                   (block.empty() ? "\n(no output)" : block);
        }
        if (r == "timeout") return "Script stopped at the time limit; it may have done part of its work." + block;
        if (r == "stopped") return "Script stopped by you; it may have done part of its work." + block;
        if (r == "interrupted") {
            return "Script interrupted: Quellit stopped before it saw the script end. It may have run in part and "
                   "won't run again.";
        }
        return "Script not run: " + line.why.value_or("Quellit refused it") + ". Nothing ran.";
    }
    const std::string file = line.file.value_or("");
    const std::string section = line.section.value_or("");
    const std::string rule = line.rule.value_or("");
    if (line.result == "applied") {
        return "Rule added to " + file + " › " + section + ": " + rule + ". Applies to new Claude sessions.";
    }
    if (line.result == "undone") return "Undone: the rule " + rule + " is no longer in " + file + ".";
    return "Rule not added: " + line.why.value_or("Quellit refused it") + ". Nothing changed.";
}

std::string short_(const RemoteLogLine& line) {
    const std::string& r = line.result;
    if (line.kind == "script") {
        if (r == "ran") {
            return "Script finished: exit " + std::to_string(line.exit.value_or(0)) + " in " + duration(line.durationMs);
        }
        if (r == "failed") {
            return "Script failed: exit " + (line.exit ? std::to_string(*line.exit) : "?") + " in " +
                   duration(line.durationMs);
        }
        if (r == "timeout") return "Script stopped at the time limit";
        if (r == "stopped") return "Script stopped by you";
        if (r == "running") return "Script running";
        if (r == "interrupted") return "Script interrupted";
        return "Script not run";
    }
    if (r == "applied") return "Rule added to " + line.file.value_or("");
    if (r == "undone") return "Rule removed";
    return "Rule not added";
}

std::optional<RemoteLogLine> genuine(const std::string& from, const std::optional<RemoteLineRef>& ref,
                                     const std::vector<RemoteLogLine>& log) {
    if (from != sender || !ref || log.empty()) return std::nullopt;
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
        if (line->result == ref->result && line->at == ref->at) return *line;
    }
    return std::nullopt;
}

}  // namespace RemoteResultLine

}  // namespace ApprovalCore
