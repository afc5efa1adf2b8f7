#include "OstrelCore/BoardActionsReply.h"

#include "OstrelCore/BoardViews.h"
#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/UrlHost.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace OstrelCore::BoardActions {
namespace {

using platform::Json;
using Status = ActionResult::Status;

constexpr std::string_view kNewTopicPrefix = "v-";
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

// The milliseconds of a new-topic id ("v-" and lower-case base 36), or absent for any other id.
std::optional<std::uint64_t> newTopicMillis(const std::string& id) {
    if (!platform::startsWith(id, kNewTopicPrefix)) return std::nullopt;
    const std::string digits = id.substr(kNewTopicPrefix.size());
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = kDigits.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        value = value * 36 + digit;
    }
    return value;
}

std::string newTopicId(std::uint64_t millis) {
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[millis % 36]);
        millis /= 36;
    } while (millis > 0);
    return std::string(kNewTopicPrefix) + digits;
}

// The longest chip link, in UTF-16 code units, and the application schemes a chip may open
// besides the web.
constexpr std::size_t kMaxChipURL = 2048;
constexpr std::array<std::string_view, 6> kAppSchemes = {"figma", "linear", "notion", "obsidian", "slack",
                                                         "x-apple.systempreferences"};

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDecimal(char c) { return c >= '0' && c <= '9'; }

// A lower-cased scheme: a letter, then letters, digits, "+", "." or "-".
bool isSchemeName(std::string_view scheme) {
    if (scheme.empty() || !isLowerLetter(scheme.front())) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isLowerLetter(c) || isDecimal(c) || c == '+' || c == '.' || c == '-';
    });
}

// Printable ASCII with every "%" followed by two hexadecimal digits: what parses as a URL.
bool isURLText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x21 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            return false;
        }
        if (c == '%') {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                return false;
            }
        }
    }
    return true;
}

// The authority of a "scheme://authority/..." link; absent when the link has no "//".
std::optional<std::string> authorityOf(const std::string& url) {
    const auto colon = url.find(':');
    if (url.compare(colon + 1, 2, "//") != 0) return std::nullopt;
    const auto start = colon + 3;
    const auto end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isLocalHost(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1" ||
           platform::endsWith(host, ".localhost");
}

// The short name of a web link's target: its host in lower case without "www.", with the port
// only for this computer's own hosts.
std::string webDisplayHost(const std::string& authority) {
    std::string host = authority;
    std::string port;
    const auto close = host.rfind(']');
    const auto colon = host.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    // The host of a bracketed IPv6 address is read without its brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    host = platform::lowercased(host);
    if (platform::startsWith(host, "www.")) host.erase(0, 4);
    if (!port.empty() && isLocalHost(host)) host += ":" + port;
    return host;
}

bool holdsMessage(const Json& topic, const std::string& messageId) {
    const auto item = readTopic(topic);
    return item && hasMessage(*item, messageId);
}

// Where a new topic goes: its own id, or (when another action's topic made in the same
// millisecond holds it) the next free id of the same form. Absent when the action's topic is
// already on the board: that id is in `existing`.
std::optional<std::string> freeTopicId(const BoardAction& action, const Json& root, std::string& existing) {
    const std::string& id = *action.itemId;
    const auto taken = findItem(id, root);
    if (!taken) return id;
    existing = id;
    if (holdsMessage(*taken, action.id)) return std::nullopt;
    const auto millis = newTopicMillis(id);
    if (!millis) return std::nullopt;
    for (std::uint64_t next = *millis + 1;; ++next) {
        const std::string candidate = newTopicId(next);
        const auto other = findItem(candidate, root);
        if (!other) return candidate;
        if (holdsMessage(*other, action.id)) {
            existing = candidate;
            return std::nullopt;
        }
    }
}

std::optional<std::string> cleanGoal(const std::optional<std::string>& goal) {
    if (!goal) return std::nullopt;
    const auto text = platform::trimHorizontalWhitespace(*goal);
    if (text.empty()) return std::nullopt;
    const auto key = GoalLevelKey::fromEncoded(text);
    if (!key) return std::nullopt;
    return key->encoded();
}

}  // namespace

std::optional<std::string> droppedFilesNote(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    if (names.size() == 1) return "a file didn’t arrive: " + names.front();
    return std::to_string(names.size()) + " files didn’t arrive: " + join(names, ", ");
}

std::optional<std::string> chipLinkHost(const ReplyChip& chip) {
    // An approve value wins over a link: such a chip approves and never opens anything.
    if (chip.approve && !platform::trimHorizontalWhitespace(*chip.approve).empty()) return std::nullopt;
    if (!chip.url) return std::nullopt;
    const std::string url = platform::trimWhitespaceAndNewlines(*chip.url);
    if (url.empty() || platform::utf16Count(url) > kMaxChipURL) return std::nullopt;
    // Only scalars below U+0021 and U+007F count as spaces and controls here.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x21 || c == 0x7f; })) {
        return std::nullopt;
    }
    const auto colon = url.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string scheme = platform::lowercased(url.substr(0, colon));
    if (!isSchemeName(scheme)) return std::nullopt;
    if (scheme == "http" || scheme == "https") {
        const auto authority = authorityOf(url);
        if (!authority || !urlHost(url)) return std::nullopt;
        // A user name or password before the host is how a link disguises where it leads.
        if (authority->find('@') != std::string::npos) return std::nullopt;
        return webDisplayHost(*authority);
    }
    if (std::find(kAppSchemes.begin(), kAppSchemes.end(), scheme) == kAppSchemes.end()) return std::nullopt;
    if (!isURLText(url)) return std::nullopt;
    if (scheme == "x-apple.systempreferences") return "System Settings";
    std::string name = scheme;
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

ActionResult reply(const BoardAction& action, Json& root, const std::string& now, const AttachResolver& attach,
                   const ResultBuilder& result) {
    std::string text = platform::trimWhitespaceAndNewlines(action.text.value_or(""));
    std::vector<BoardQuote> quotes;
    for (const auto& quote : action.quotes.value_or(std::vector<BoardQuote>{})) {
        if (!platform::trimWhitespaceAndNewlines(quote.text).empty()) quotes.push_back(quote);
    }
    const auto files = action.files.value_or(std::vector<ActionFile>{});
    if (text.empty() && quotes.empty() && files.empty()) return result(Status::skipped, "empty message");
    if (!action.itemId) return result(Status::skipped, "no topic");
    const std::string& itemId = *action.itemId;

    const auto existing = findItem(itemId, root);
    if (existing && holdsMessage(*existing, action.id)) return result(Status::duplicate, std::nullopt);

    const auto resolved = resolveFiles(files, attach);
    const auto note = droppedFilesNote(resolved.dropped);
    if (text.empty() && quotes.empty() && resolved.attachments.empty()) {
        return result(Status::skipped, note.value_or("empty message"));
    }
    std::vector<BoardQuote> messageQuotes = quotes;
    if (!quotes.empty() && !storesStructuredQuotes(root)) {
        text = composeQuotes(quotes, text);
        messageQuotes.clear();
    }

    auto answer = result(Status::applied, note);
    const bool found = mutateItem(itemId, root, [&](Json& topic) {
        const auto item = readTopic(topic);
        if (!item || !canAppend(topic)) {
            answer = result(Status::skipped, "unreadable topic");
            return;
        }
        const std::string at = notBefore(now, messageTimes(*item, WithRepliedAt::yes));
        std::optional<std::string> replyTo;
        if (action.replyTo && !action.replyTo->empty() && hasMessage(*item, *action.replyTo)) replyTo = action.replyTo;
        auto message = BoardMessage::create(action.id, "velmo", text, at, resolved.attachments, false, messageQuotes,
                                            std::nullopt, replyTo);
        if (action.order && (action.order->origin == "typed" || action.order->origin == "dictated")) {
            message.origin = action.order->origin;
            message.order = action.order->toJson();
        }
        appendMessage(message, topic, *item);
        topic["turn"] = "claude";
        topic["turnAt"] = at;
        topic["updatedAt"] = at;
        const auto status = topic.find("status");
        if (status != topic.end() && status->is_string() && status->get<std::string>() == "done") {
            topic["status"] = "open";
            topic["checkedBy"] = "velmo";
            topic["checkedAt"] = at;
            topic.erase("resolvedAt");
        }
        if (isPersonsTurn(*item)) topic["resolvedAt"] = at;
    });
    if (found) {
        if (answer.status == Status::applied) {
            giveSubtodosBack(quotes, itemId, root, now);
            stamp(root, now);
        }
        return answer;
    }

    const std::string redirectId = "v-r" + (action.id.size() > 2 ? action.id.substr(2) : std::string());
    if (findItem(redirectId, root)) {
        auto duplicate = result(Status::duplicate, std::nullopt);
        duplicate.redirectedTo = redirectId;
        return duplicate;
    }
    const auto message = BoardMessage::create(action.id, "velmo", text, now, resolved.attachments, false, messageQuotes,
                                              std::nullopt, std::nullopt);
    insertTopic(redirectId, "Re: " + action.title.value_or("a topic that’s gone"), message, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, now, root);
    stamp(root, now);
    std::string reason = "the topic was gone: it went in as a new topic";
    if (note) reason += "; " + *note;
    auto redirected = result(Status::applied, reason);
    redirected.redirectedTo = redirectId;
    return redirected;
}

ActionResult newTopic(const BoardAction& action, Json& root, const std::string& now, const AttachResolver& attach,
                      const ResultBuilder& result) {
    const std::string title = platform::trimWhitespaceAndNewlines(action.title.value_or(""));
    const std::string text = platform::trimWhitespaceAndNewlines(action.text.value_or(""));
    const auto files = action.files.value_or(std::vector<ActionFile>{});
    if (!action.itemId || title.empty() || (text.empty() && files.empty())) {
        return result(Status::skipped, "the title or the message is missing");
    }
    const bool chat = action.agentChat && *action.itemId == "agent-chat-" + *action.agentChat;
    if (chat && findItem(*action.itemId, root)) {
        // A second message to an agent's chat is a reply in it.
        BoardAction asReply = action;
        asReply.kind = BoardAction::Kind::reply;
        return apply(asReply, root, now, attach);
    }
    std::string existing;
    const auto id = freeTopicId(action, root, existing);
    if (!id) {
        auto duplicate = result(Status::duplicate, std::nullopt);
        if (existing != *action.itemId) duplicate.redirectedTo = existing;
        return duplicate;
    }

    const auto resolved = resolveFiles(files, attach);
    if (text.empty() && resolved.attachments.empty()) return result(Status::skipped, "empty message");
    const auto message = BoardMessage::create(action.id, "velmo", text, now, resolved.attachments, false, {},
                                              std::nullopt, std::nullopt);
    insertTopic(*id, title, message, action.sectionId, BoardViews::cleanDay(action.today),
                BoardAction::cleanProject(action.project), BoardAction::cleanOwner(action.owner),
                BoardAction::cleanPriority(action.priority),
                cleanGoal(action.goal), chat ? action.agentChat : std::nullopt, now, root);
    stamp(root, now);
    auto answer = result(Status::applied, droppedFilesNote(resolved.dropped));
    if (*id != *action.itemId) answer.redirectedTo = *id;
    return answer;
}

ActionResult chipNote(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId || !action.chip || !action.chip->url) return result(Status::skipped, "no chip");
    const auto host = chipLinkHost(*action.chip);
    if (!host) return result(Status::skipped, "the chip's link isn't allowed");
    const auto existing = findItem(*action.itemId, root);
    const auto item = existing ? readTopic(*existing) : std::nullopt;
    if (!item || !canAppend(*existing)) return result(Status::skipped, "the topic is gone");
    if (hasMessage(*item, action.id)) return result(Status::duplicate, std::nullopt);

    mutateItem(*action.itemId, root, [&](Json& topic) {
        Json chipOp = {{"kind", "url"}, {"label", action.chip->label}, {"host", *host}, {"url", *action.chip->url}};
        if (action.messageId && hasMessage(*item, *action.messageId)) chipOp["of"] = *action.messageId;
        const Json note = {{"id", action.id},
                           {"from", "velmo"},
                           {"text", "Opened " + *host},
                           {"at", notBefore(now, messageTimes(*item, WithRepliedAt::no))},
                           {"quiet", true},
                           {"chipOp", std::move(chipOp)}};
        appendQuietNote(note, topic, *item);
    });
    stamp(root, now);
    return result(Status::applied, std::nullopt);
}

}  // namespace OstrelCore::BoardActions
