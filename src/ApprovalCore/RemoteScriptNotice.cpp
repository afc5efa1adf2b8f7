#include "ApprovalCore/RemoteScriptNotice.h"

#include "platform/Text.h"

#include <unicode/uregex.h>

#include <algorithm>
#include <functional>

namespace ApprovalCore::RemoteScriptCard {

namespace {

using platform::Pattern;

const std::string before = "(?<![A-Za-z0-9_])";
const std::string after = "(?![A-Za-z0-9_])";

// A word that is not part of a longer identifier.
std::string word(const std::string& w) { return before + "(?:" + w + ")" + after; }

// Every rule ignores case.
Pattern rule(const std::string& pattern) { return Pattern(pattern, UREGEX_CASE_INSENSITIVE); }

const std::string interpreterNames =
    "python[0-9.]*|node|ruby|perl|bash|sh|zsh|dash|ksh|fish|osascript|swift|php|deno|bun|tsx|ts-node|lua|Rscript|"
    "pwsh|source";

std::string withoutContinuations(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The quote flags of one walk over a line: single quotes toggle outside double quotes, double
// quotes toggle outside single quotes unless a backslash comes right before them.
struct QuoteWalk {
    bool single = false;
    bool dbl = false;
};

// Walks the characters of a line with the quote rules; returns the byte offset of the "#"
// that starts a comment when `comments` is set and one is found.
std::optional<size_t> walkQuotes(std::string_view line, bool comments, QuoteWalk& walk) {
    std::string previous = " ";
    size_t offset = 0;
    for (const std::string& c : platform::characters(line)) {
        if (c == "'") {
            if (!walk.dbl) walk.single = !walk.single;
        } else if (c == "\"") {
            if (!walk.single && previous != "\\") walk.dbl = !walk.dbl;
        } else if (comments && c == "#" && !walk.single && !walk.dbl && (previous == " " || previous == "\t")) {
            return offset;
        }
        previous = c;
        offset += c.size();
    }
    return std::nullopt;
}

// The texts the rules read, prepared once per script.
struct Texts {
    std::vector<std::string> flatLines;
    std::string flatWhole;
    std::vector<std::string> codeLines;
    std::string codeText;

    explicit Texts(std::string_view script) {
        const std::vector<std::string> lines = platform::splitAtLineFeeds(script);
        for (const auto& line : lines) flatLines.push_back(flatten(line));
        flatWhole = flatten(withoutContinuations(script));
        if (quotesCloseOnEveryLine(lines)) {
            std::string joined;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string stripped = stripComment(lines[i]);
                codeLines.push_back(flatten(stripped));
                joined += (i == 0 ? "" : "\n") + stripped;
            }
            codeText = flatten(withoutContinuations(joined));
        } else {
            codeLines = flatLines;
            codeText = flatWhole;
        }
    }
};

// The first line that passes the test, else 1 when the whole text passes, else absent.
std::optional<std::int64_t> firstLine(const std::vector<std::string>& lines, const std::string& whole,
                                      const std::function<bool(const std::string&)>& test) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (test(lines[i])) return static_cast<std::int64_t>(i + 1);
    }
    if (test(whole)) return 1;
    return std::nullopt;
}

std::optional<std::int64_t> lineTest(const Texts& t, const Pattern& p) {
    return firstLine(t.flatLines, t.flatWhole, [&](const std::string& s) { return p.findsIn(s); });
}
bool anywhere(const Texts& t, const Pattern& p) { return lineTest(t, p).has_value(); }
std::optional<std::int64_t> codeLineTest(const Texts& t, const Pattern& p) {
    return firstLine(t.codeLines, t.codeText, [&](const std::string& s) { return p.findsIn(s); });
}
bool anywhereInCode(const Texts& t, const Pattern& p) { return codeLineTest(t, p).has_value(); }

RemoteScriptNotice red(std::int64_t line, const std::string& why) {
    return {true, "Line " + std::to_string(line) + ": " + why + " Quellit won't run it.", line};
}

const std::string needsAdmin = "it needs a password or administrator rights.";

struct Patterns {
    Pattern admin = rule(word("sudo|doas|su|authopen|authorizationdb"));
    Pattern adminPrivileges = rule("with administrator privileges");
    // systemctl stands beside launchctl: Quellit's own services are systemd user units here.
    Pattern stopper = rule(word("launchctl|systemctl|kill|pkill|killall|osascript|pgrep"));
    Pattern ownName = rule(word("quellit|ostrel"));
    Pattern security = rule(word("security"));
    Pattern keychainChange = rule(word(
        "dump-keychain|export|delete-keychain|delete-generic-password|delete-internet-password|unlock-keychain|"
        "set-keychain-settings|set-key-partition-list"));
    Pattern keychainFind = rule(word("find-generic-password|find-internet-password"));
    Pattern revealOption = rule("(?<![^\\s;&|(`])-[a-zA-Z]*[wg]");
    // The keyring of this desktop (the Secret Service) read or changed from the command line.
    Pattern secretTool = rule(word("secret-tool"));
    Pattern secretToolUse = rule(word("lookup|search|store|clear"));
    Pattern systemSettings =
        rule(word("tccutil|csrutil|fdesetup|systemsetup|nvram|bless|kmutil|kextload|spctl|pmset"));
    Pattern defaults = rule(word("defaults"));
    Pattern appleDomain = rule("com\\.apple\\.(security|alf|loginwindow)");
    Pattern write = rule(word("write"));
    Pattern claudeSettings =
        rule("\\.claude/settings(\\.local)?\\.json|\\.claude\\.json|\\.claude/hooks|managed-settings\\.json|"
             "\\.claude/settings");
    Pattern eval = rule(word("eval"));
    Pattern base64 = rule(word("base64"));
    Pattern decodeOption = rule("(?<![^\\s;&|(`])(-d|-D|--decode)(?![^\\s;&|)`])");
    Pattern xxd = rule(word("xxd"));
    Pattern reverseOption = rule("(?<![^\\s;&|(`])-r");
    Pattern openssl = rule(word("openssl"));
    Pattern encOrBase64 = rule(word("enc|base64"));
    Pattern shortDecodeOption = rule("(?<![^\\s;&|(`])-d(?![^\\s;&|)`])");
    Pattern decoder = rule(word("base64|xxd|openssl"));
    Pattern interpreter = rule(word(interpreterNames));
    Pattern codeOption = rule("(?<![^\\s;&|(`])-[a-zA-Z]*[ce](?![^\\s;&|)`])");
    Pattern codeWords = rule("b64|base64|decode|exec|eval|fromCharCode|\\\\x[0-9a-f]{2}|marshal|zlib|compile\\(");
    Pattern hexEscape = rule("\\\\x[0-9a-f]{2}");
    Pattern remover = rule(word("rm|rmdir|unlink|srm|shred|trash"));
    Pattern wholeFolder = rule("(?<![^\\s;&|()\\{\\}`])(/|~|~/|\\.|\\.\\.|\\*|/\\*|~/\\*|\\./\\*)(?![^\\s;&|()\\{\\}`])");
    Pattern diskutil = rule(word("diskutil"));
    Pattern dd = rule(word("dd"));
    Pattern outputFile = rule("of=");
    Pattern startupFile = rule(
        "\\.(zshrc|zshenv|zprofile|zlogin|zlogout|bashrc|bash_profile|bash_login|profile|inputrc)|\\.git/hooks/|"
        "authorized_keys|\\.claude|\\.gitconfig");
};

const Patterns& patterns() {
    static const Patterns all;
    return all;
}

// The file name a command word names: its last non-empty part between slashes.
std::string commandName(std::string word) {
    if (!word.empty() && word.back() == '/') word.pop_back();
    std::string last;
    size_t from = 0;
    while (from <= word.size()) {
        const auto slash = word.find('/', from);
        const std::string part = word.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty()) last = part;
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return last.empty() ? word : last;
}

bool isOneOf(const std::string& c, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

// The words of the command that receives a pipe, read from `j` on.
std::vector<std::string> receivingWords(const std::vector<std::string>& chars, size_t j) {
    const size_t n = chars.size();
    while (j < n) {
        const std::string& c = chars[j];
        if (isOneOf(c, {" ", "\t", "\n", "\\", ";", "&", "|", "(", ")"})) {
            ++j;
        } else if (c == "#") {
            while (j < n && chars[j] != "\n") ++j;
        } else {
            break;
        }
    }
    std::vector<std::string> words;
    std::string current;
    bool single = false;
    bool dbl = false;
    const auto flush = [&]() {
        if (!current.empty()) words.push_back(current);
        current.clear();
    };
    while (j < n) {
        const std::string& c = chars[j];
        if (single) {
            if (c == "'") single = false;
            else current += c;
            ++j;
            continue;
        }
        if (c == "\\") {
            if (j + 1 < n && chars[j + 1] != "\n") current += chars[j + 1];
            j += 2;
            continue;
        }
        if (dbl) {
            if (c == "\"") dbl = false;
            else current += c;
            ++j;
            continue;
        }
        if (c == "'") {
            single = true;
        } else if (c == "\"") {
            dbl = true;
        } else if (c == "&") {
            const bool redirection = (j > 0 && (chars[j - 1] == "<" || chars[j - 1] == ">")) ||
                                     (j + 1 < n && chars[j + 1] == ">");
            if (!redirection) break;
            current += c;
        } else if (isOneOf(c, {";", "|", "\n"})) {
            break;
        } else if (isOneOf(c, {" ", "\t", "(", ")", "{", "}", "`", "$", "<", ">"})) {
            flush();
        } else {
            current += c;
        }
        ++j;
    }
    flush();
    return words;
}

}  // namespace

const std::vector<std::string>& ownFileMarkers() {
    // The product's bundle names and reverse-domain identifiers, then the Linux folders and
    // programs of this build: the support and resource folders and the programs in
    // ~/.local/bin whose names begin with ostrel or quellit.
    static const std::vector<std::string> markers = {
        "ostrel-approve",     "approvers.",          "approvers-pending",   "approvals-used",
        ".config/ostrel",     "application support/ostrel", "application support/quellit", "quellit.app",
        "ostrel.app",         "ostrel-mcp",          "quellitjobs",         "qvx-signed-allow",
        "remote-approvals",   "com.kestrow.ostrel.", "com.kestrow.quellit.", "com.kestrow.ostrel",
        ".local/share/ostrel", ".local/share/quellit", ".local/bin/ostrel", ".local/bin/quellit"};
    return markers;
}

const std::vector<Pattern>& downloadRun() {
    static const std::vector<Pattern> list = [] {
        const std::string i = "(?:sh|bash|zsh|dash|ksh|fish|python[0-9.]*|perl|ruby|node|osascript|source|php|lua)";
        std::vector<Pattern> made;
        made.push_back(rule(before + "(?:curl|wget|fetch|http|aria2c)" + after +
                            "[^|]*\\|\\s*(?:sudo\\s+)?(?:[^\\s|]*/)?" + i + after));
        made.push_back(rule(before + i + "\\s+(?:-[a-zA-Z]+\\s+)*<\\(\\s*(?:curl|wget|fetch)" + after));
        made.push_back(rule("(?:^|[\\s;&|(])\\.\\s+<\\(\\s*(?:curl|wget|fetch)" + after));
        made.push_back(rule("\\$\\(\\s*(?:curl|wget|fetch)" + after));
        made.push_back(rule("`\\s*(?:curl|wget|fetch)" + after));
        return made;
    }();
    return list;
}

std::string stripComment(std::string_view line) {
    QuoteWalk walk;
    if (const auto hash = walkQuotes(line, true, walk)) return std::string(line.substr(0, *hash));
    return std::string(line);
}

std::vector<std::string> matches(std::string_view text, std::string_view pattern) {
    const Pattern compiled(pattern, 0, platform::BadPattern::MatchesNothing);
    std::vector<std::string> found;
    for (const auto& groups : compiled.allMatches(text)) {
        if (groups.size() < 2 || !groups[1]) continue;
        const std::string lower = platform::lowercased(*groups[1]);
        if (std::find(found.begin(), found.end(), lower) == found.end()) found.push_back(lower);
    }
    return found;
}

std::string flatten(std::string_view text) {
    static const Pattern home("\\$\\{HOME\\}|\\$HOME(?![A-Za-z0-9_])");
    static const Pattern quotes("[\\\\'\"]");
    return quotes.replaceAll(home.replaceAll(text, "~"), "");
}

bool quotesCloseOnEveryLine(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        QuoteWalk walk;
        walkQuotes(line, false, walk);
        if (walk.single || walk.dbl) return false;
    }
    return true;
}

std::optional<std::int64_t> pipeIntoInterpreter(std::string_view script) {
    static const Pattern interpreter("^(?:" + interpreterNames + ")$", UREGEX_CASE_INSENSITIVE);
    const std::vector<std::string> chars = platform::characters(script);
    std::int64_t line = 1;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "\n") ++line;
        if (chars[i] != "|") continue;
        if ((i > 0 && chars[i - 1] == "|") || (i + 1 < chars.size() && chars[i + 1] == "|")) continue;
        for (const std::string& w : receivingWords(chars, i + 1)) {
            if (interpreter.findsIn(commandName(w))) return line;
        }
    }
    return std::nullopt;
}

std::optional<RemoteScriptNotice> runnerRefusal(std::string_view script) {
    const Patterns& p = patterns();
    const Texts t(script);

    if (const auto line = lineTest(t, p.admin)) return red(*line, needsAdmin);
    if (const auto line = lineTest(t, p.adminPrivileges)) return red(*line, needsAdmin);

    const auto namesOwnFile = [](const std::string& text) {
        const std::string lower = platform::lowercased(text);
        return std::any_of(ownFileMarkers().begin(), ownFileMarkers().end(),
                           [&](const std::string& marker) { return platform::contains(lower, marker); });
    };
    if (const auto line = firstLine(t.flatLines, t.flatWhole, namesOwnFile)) {
        return red(*line, "it names Quellit's own files.");
    }

    for (const Pattern& download : downloadRun()) {
        if (const auto line = lineTest(t, download)) return red(*line, "it downloads code and runs it.");
    }

    if (anywhere(t, p.stopper)) {
        if (const auto line = lineTest(t, p.ownName)) return red(*line, "it stops or changes Quellit's own services.");
    }

    const bool keychain = anywhere(t, p.security) && (anywhere(t, p.keychainChange) ||
                                                      (anywhere(t, p.keychainFind) && anywhere(t, p.revealOption)));
    const bool keyring = anywhere(t, p.secretTool) && anywhere(t, p.secretToolUse);
    if (keychain || keyring) {
        const auto line = keychain ? lineTest(t, p.security) : lineTest(t, p.secretTool);
        return red(*line, "it reads secrets out of the keychain or changes it.");
    }

    if (const auto line = lineTest(t, p.systemSettings)) {
        return red(*line, "it changes macOS security, privacy or power settings.");
    }

    if (anywhere(t, p.defaults) && anywhere(t, p.appleDomain) && anywhere(t, p.write)) {
        return red(*lineTest(t, p.defaults), "it changes macOS security settings.");
    }

    if (const auto line = lineTest(t, p.claudeSettings)) return red(*line, "it names Claude Code's settings or hooks.");

    if (const auto line = codeLineTest(t, p.eval)) return red(*line, "it builds a command at run time.");

    const bool hidden = (anywhereInCode(t, p.base64) && anywhereInCode(t, p.decodeOption)) ||
                        (anywhereInCode(t, p.xxd) && anywhereInCode(t, p.reverseOption)) ||
                        (anywhereInCode(t, p.openssl) && anywhereInCode(t, p.encOrBase64) &&
                         anywhereInCode(t, p.shortDecodeOption));
    if (hidden) {
        if (const auto line = codeLineTest(t, p.decoder)) return red(*line, "it decodes hidden text.");
    }

    if (anywhere(t, p.interpreter) && anywhere(t, p.codeOption) &&
        (anywhere(t, p.codeWords) || p.hexEscape.findsIn(script))) {
        return red(*lineTest(t, p.interpreter), "it runs code that builds or decodes other code.");
    }

    if (const auto line = pipeIntoInterpreter(script)) return red(*line, "it pipes text into an interpreter.");

    if (anywhere(t, p.remover) && (platform::contains(script, "$") || anywhere(t, p.wholeFolder))) {
        return red(*lineTest(t, p.remover), "it deletes a path chosen at run time or a whole folder.");
    }

    if (const auto line = lineTest(t, p.diskutil)) return red(*line, "it can erase a disk.");

    if (anywhere(t, p.dd) && anywhere(t, p.outputFile)) {
        return red(*lineTest(t, p.dd), "it overwrites a file or disk with dd.");
    }

    if (const auto line = lineTest(t, p.startupFile)) {
        return red(*line, "it names a startup file, Claude's or Git's settings.");
    }
    return std::nullopt;
}

}  // namespace ApprovalCore::RemoteScriptCard
