#include "ApprovalCore/RemoteScriptCard.h"

#include "ApprovalCore/RemoteSignature.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <variant>

namespace ApprovalCore::RemoteScriptCard {

namespace {

using platform::Pattern;

std::string plural(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

struct NoticePatterns {
    std::vector<Pattern> builtAtRunTime = [] {
        std::vector<Pattern> list;
        for (const char* p : {R"((^|[\s;|&(])eval\s)", R"(base64\s+(-d|-D|--decode))", R"(xxd\s+-r)",
                              R"(\|\s*(/bin/)?(sh|bash|zsh|python3?|perl|ruby|node)\b)",
                              R"(\b(python3?|perl|ruby|node)\s+-(c|e)\b)"}) {
            list.emplace_back(p);
        }
        return list;
    }();
    // The Linux homes stand beside the macOS one.
    Pattern claudeSettings{R"((~|\$HOME|/Users/[^/\s]+|/home/[^/\s]+|/root)/\.claude)"};
    Pattern gitSettings{R"(\.gitconfig\b)"};
    Pattern startupFile{R"(\.(zshrc|zprofile|zshenv|bashrc|bash_profile|profile)\b)"};
    Pattern writesFile{R"(>|tee|cp |mv |ln )"};
    // Login items of this desktop (systemd user units, autostart entries) stand beside launchd's.
    Pattern launchFolder{R"(Library/Launch(Agents|Daemons)|\.config/systemd/user|\.config/autostart)"};
    Pattern launchCommand{R"(launchctl\s+(load|bootstrap|enable|submit|kickstart)|systemctl\s+(--user\s+)?(enable|link))"};
    Pattern crontab{R"((^|[\s;|&(])crontab\s+(?!-l))"};
    Pattern plistProgram{R"(<string>((?:~|/Users/|/opt/|/Applications/|/Library/)[^<]+)</string>)", 0,
                         platform::BadPattern::MatchesNothing};
    Pattern deletes{R"((^|[\s;|&(])(rm|rmdir|unlink)\s)"};
    Pattern findDelete{R"(find\s.*-delete)"};
    Pattern plistDocument{R"(DTDs/PropertyList)"};
    Pattern networkCommand{R"((^|[\s;|&(])(curl|wget|nc|ssh|scp|rsync)\s)"};
    Pattern gitPush{R"(git\s+push)"};
    Pattern localFile{R"((?:^|[;&|(]\s*|\b(?:source|\.)\s+)((?:~|\$HOME|/Users/[^/\s]+|/home/[^/\s]+|\.)/[^\s;|&)]+))", 0,
                      platform::BadPattern::MatchesNothing};
    Pattern background{R"(&\s*$)"};
    Pattern detach{R"((^|[\s;|&(])(nohup|disown|setsid)\b)"};
    Pattern forcePush{R"(git\s+push\s.*(--force|-f\b))"};
};

const NoticePatterns& noticePatterns() {
    static const NoticePatterns all;
    return all;
}

const std::string hostPattern = "[a-zA-Z][a-zA-Z0-9+.-]*://([^/\\s'\"@:]+)";
// The host of the property-list document type's address.
const std::string appleWebHost = "www.apple.com";

std::string sha256Short(const std::string& sha, size_t head) {
    if (sha.size() < head + 4) return sha;
    return sha.substr(0, head) + "…" + sha.substr(sha.size() - 4);
}

}  // namespace

RemoteScriptPhase phase(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                        bool hasApproveSignature, const std::string& expiresAt, const std::vector<RemoteLogLine>& log,
                        platform::TimePoint now) {
    using Kind = RemoteScriptPhase::Kind;
    if (hasApproveSignature && !log.empty()) {
        const RemoteLogLine& last = log.back();
        const std::string& result = last.result;
        if (result == "running") return RemoteScriptPhase::running(SignedApproval::date(last.at));
        if (result == "ran") return RemoteScriptPhase::done(last);
        if (result == "failed") return RemoteScriptPhase::failed(last);
        if (result == "timeout") return RemoteScriptPhase::stopped(last, true);
        if (result == "stopped") return RemoteScriptPhase::stopped(last, false);
        if (result == "interrupted") return RemoteScriptPhase::simple(Kind::interrupted);
        if (result == "expired") return RemoteScriptPhase::expired(true);
        return RemoteScriptPhase::refused(last.why.value_or("Quellit refused it"));
    }
    if (state == "denied") {
        if (reason == "timeout") return RemoteScriptPhase::expired(false);
        if (reason == "superseded") return RemoteScriptPhase::simple(Kind::replaced);
        return RemoteScriptPhase::simple(Kind::declined);
    }
    if (state == "approved" && hasApproveSignature) return RemoteScriptPhase::simple(Kind::signed_);
    const auto expiry = SignedApproval::date(expiresAt);
    if (!expiry || *expiry <= now) return RemoteScriptPhase::expired(false);
    const double seconds = platform::secondsBetween(now, *expiry);
    return RemoteScriptPhase::pending(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(seconds / 60.0))));
}

std::optional<std::string> signProblem(std::string_view text, bool wholeScriptShown) {
    const auto parsed = RemoteScriptText::parse(text);
    const auto* script = std::get_if<RemoteScriptText::Parsed>(&parsed);
    if (!script) return std::string("Quellit can't read this script exactly. Don't sign it.");
    if (RemoteSignature::redScript(script->fields.script)) return std::string(RemoteSignature::redScriptProblem);
    if (!wholeScriptShown) return std::string(Text::showAllFirst);
    return std::nullopt;
}

std::vector<std::string> checked(const RemoteScriptText::Fields& fields, const std::optional<std::string>& home) {
    return {"Runs once with " + fields.shell + " in " + show(fields.cwd, home) + " · stops after " +
                durationWords(fields.timeoutSec),
            "No terminal and no password: sudo and macOS prompts need the Mac"};
}

std::string footprint(const RemoteScriptText::Parsed& parsed) {
    return plural(parsed.lines, "line") + " · " + std::to_string(parsed.bytes) + " bytes · sha256 " +
           sha256Short(parsed.sha256, 12);
}

std::string show(const std::string& path, const std::optional<std::string>& home) {
    if (!home || home->empty() || *home == "/") return path;
    if (path == *home) return "~";
    if (platform::startsWith(path, *home + "/")) return "~" + path.substr(home->size());
    return path;
}

std::string durationWords(std::int64_t seconds) {
    if (seconds % 60 != 0) return std::to_string(seconds) + " seconds";
    return plural(seconds / 60, "minute");
}

std::vector<RemoteScriptNotice> noticed(std::string_view script) {
    const NoticePatterns& p = noticePatterns();
    const std::vector<std::string> lines = platform::splitAtLineFeeds(script);
    const bool propertyList = platform::contains(script, "<key>ProgramArguments</key>");

    std::vector<RemoteScriptNotice> notices;
    std::set<std::string> kindsUsed;
    const auto add = [&](bool red, const std::string& text, std::int64_t line,
                         const std::optional<std::string>& kind = std::nullopt) {
        if (std::any_of(notices.begin(), notices.end(), [&](const RemoteScriptNotice& n) { return n.text == text; })) {
            return;
        }
        if (kind) {
            if (kindsUsed.count(*kind)) return;
            kindsUsed.insert(*kind);
        }
        notices.push_back({red, text, line});
    };

    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string code = stripComment(lines[index]);
        if (blank(code)) continue;
        const std::string lower = platform::lowercased(code);
        const auto n = static_cast<std::int64_t>(index + 1);
        const std::string at = " · line " + std::to_string(n);

        if (std::any_of(p.builtAtRunTime.begin(), p.builtAtRunTime.end(),
                        [&](const Pattern& pattern) { return pattern.findsIn(lower); })) {
            add(true, "Line " + std::to_string(n) + " builds a command at run time. What runs isn't shown here.", n);
        }
        if (p.claudeSettings.findsIn(code) || p.gitSettings.findsIn(code)) {
            add(true, "Changes Claude or Git settings" + at, n);
        }
        if (p.startupFile.findsIn(code) && p.writesFile.findsIn(code)) {
            add(true, "Stays after it runs: changes a shell startup file" + at, n);
        }
        if (p.launchFolder.findsIn(code) || p.launchCommand.findsIn(lower)) {
            add(false, "Stays after it runs: adds a LaunchAgent that starts at login" + at, n, "persistence");
        } else if (p.crontab.findsIn(lower)) {
            add(false, "Stays after it runs: changes crontab" + at, n, "persistence");
        }
        if (propertyList) {
            if (const auto groups = p.plistProgram.firstGroups(code); groups && groups->size() > 1 && (*groups)[1]) {
                add(false, "Starts a file you don't see here: " + *(*groups)[1] + at, n);
            }
        }
        if (p.deletes.findsIn(lower) || p.findDelete.findsIn(lower)) add(false, "Deletes files" + at, n, "deletes");

        std::vector<std::string> hosts = matches(code, hostPattern);
        if (p.plistDocument.findsIn(code)) std::erase(hosts, appleWebHost);
        if (!hosts.empty()) {
            std::string joined;
            for (const auto& host : hosts) joined += (joined.empty() ? "" : ", ") + host;
            add(false, "Talks to: " + joined + at, n);
        } else if (p.networkCommand.findsIn(lower) || p.gitPush.findsIn(lower)) {
            add(false, "Uses the network" + at, n);
        }

        if (const auto groups = p.localFile.firstGroups(code); groups && groups->size() > 1 && (*groups)[1]) {
            add(false, "Starts a file you don't see here: " + *(*groups)[1] + at, n);
        }
        if (p.background.findsIn(code) || p.detach.findsIn(lower)) {
            add(false, "Starts something in the background. Quellit stops it when the script ends" + at, n);
        }
        if (p.forcePush.findsIn(lower)) {
            add(false, "Force-pushes with Git: can overwrite history on the remote" + at, n);
        }
    }

    const bool anyRed = std::any_of(notices.begin(), notices.end(), [](const RemoteScriptNotice& n) { return n.red; });
    if (!anyRed) {
        if (auto refusal = runnerRefusal(script)) notices.push_back(std::move(*refusal));
    }
    std::vector<RemoteScriptNotice> ordered;
    for (bool red : {true, false}) {
        std::vector<RemoteScriptNotice> part;
        std::copy_if(notices.begin(), notices.end(), std::back_inserter(part),
                     [&](const RemoteScriptNotice& n) { return n.red == red; });
        std::stable_sort(part.begin(), part.end(),
                         [](const RemoteScriptNotice& a, const RemoteScriptNotice& b) { return a.line < b.line; });
        ordered.insert(ordered.end(), part.begin(), part.end());
    }
    if (ordered.size() > 5) ordered.resize(5);
    return ordered;
}

namespace Text {

std::string plainMessage(const std::string& what) {
    return "Send this script again without code built at run time: " + what;
}
std::string sign(const std::string& method) { return RemoteRuleCard::Text::sign(method); }
std::string running(const std::string& elapsed) { return "Running on the Mac mini · " + elapsed; }
std::string ranOnce(std::int64_t exit) { return "Ran once · exit " + std::to_string(exit); }
std::string failed(std::optional<std::int64_t> exit) {
    return "Failed · exit " + (exit ? std::to_string(*exit) : std::string("?"));
}
std::string stoppedAtLimit(const std::string& limit) { return "Stopped at " + limit; }
std::optional<std::string> outputFoot(std::int64_t dropped, std::int64_t hidden) {
    std::vector<std::string> pieces;
    if (dropped >= 1) pieces.push_back(bytesWords(dropped) + " from the start not kept");
    if (hidden >= 1) pieces.push_back(plural(hidden, "secret") + " hidden");
    if (pieces.empty()) return std::nullopt;
    std::string out = pieces[0];
    for (size_t i = 1; i < pieces.size(); ++i) out += " · " + pieces[i];
    return out;
}
std::string doneSubtitle(std::int64_t lines, const std::string& sha) {
    return plural(lines, "line") + " · sha256 " + sha256Short(sha, 6);
}
std::string wrongMessage(const std::string& what, std::optional<std::int64_t> exit) {
    return "The script \"" + what + "\" failed (exit " + (exit ? std::to_string(*exit) : std::string("?")) +
           "). What went wrong?";
}
std::string notRunBody(const std::string& reason) { return "Quellit didn't run it: " + reason + ". Nothing ran."; }
std::string minutesLeft(std::int64_t minutes) { return std::to_string(minutes) + " min left"; }
std::string compactSubtitle(std::int64_t lines, std::int64_t minutes) {
    return "Script · " + std::to_string(lines) + " lines · Needs your signature · " + minutesLeft(minutes);
}
std::string bytesWords(std::int64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    return std::to_string(bytes / 1024) + " KB";
}

}  // namespace Text

}  // namespace ApprovalCore::RemoteScriptCard
