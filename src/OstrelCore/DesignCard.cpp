#include "OstrelCore/DesignCard.h"

#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "platform/Text.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace OstrelCore {

DesignCardSource DesignCardSource::of(const BoardAttachment& attachment) {
    return {attachment.kind,  attachment.title,       attachment.url,      attachment.badge,
            attachment.description, attachment.boards, attachment.thumbnail};
}

bool DesignCardData::isDesign() const { return platform::contains(platform::lowercased(badge.value_or("")), "design"); }

std::string DesignCardData::badgeText() const { return isDesign() ? "Claude Design" : "Artifact"; }

std::optional<std::string> DesignCardData::countText() const {
    if (!boards || *boards < 1) return std::nullopt;
    std::string text = std::to_string(*boards) + (isDesign() ? " board" : " page");
    if (*boards != 1) text += "s";
    return text;
}

std::string DesignCardData::metaText() const {
    const auto count = countText();
    return count ? badgeText() + " \u00B7 " + *count : badgeText();
}

std::string DesignCardData::primaryTitle(bool opened) const {
    if (opened) return "Open again";
    return isDesign() ? "Open design" : "Open artifact";
}

std::optional<Url> DesignCardData::webURL() const { return Url::parse(url); }

namespace DesignCard {

std::string privateNote() {
    return std::string("Private \u2014 share it from ") + webHost + ". Others can\u2019t open this link.";
}

bool isCard(const DesignCardSource& source) {
    if (source.kind != "artifact" || !source.url) return false;
    const auto url = Url::parse(*source.url);
    if (!url || platform::lowercased(url->scheme) != "https" || !url->host) return false;
    const auto host = platform::lowercased(*url->host);
    const std::string suffix = std::string(".") + webHost;
    return host == webHost || host.ends_with(suffix);
}

bool isCard(const BoardAttachment& attachment) { return isCard(DesignCardSource::of(attachment)); }

std::optional<DesignCardData> data(const DesignCardSource& source) {
    if (!isCard(source)) return std::nullopt;
    DesignCardData card{source.title, *source.url, source.badge, std::nullopt, source.boards, std::nullopt};
    if (source.description) {
        auto summary = platform::trimWhitespaceAndNewlines(*source.description);
        if (!summary.empty()) card.summary = std::move(summary);
    }
    if (source.thumbnail && !source.thumbnail->empty()) card.thumbnail = source.thumbnail;
    return card;
}

std::optional<DesignCardData> data(const BoardAttachment& attachment) { return data(DesignCardSource::of(attachment)); }

std::string openedText(platform::TimePoint date, const std::string& locale, const std::string& timeZone) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(locale.c_str())));
    std::string time;
    if (format) {
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
        icu::UnicodeString text;
        format->format(static_cast<UDate>(millis), text);
        text.toUTF8String(time);
    }
    return "Opened \u00B7 " + time;
}

int hiddenCount(int count, bool expanded) { return expanded ? 0 : std::max(0, count - visibleLimit); }

std::string groupTitle(int count) { return count == 1 ? "1 design" : std::to_string(count) + " designs"; }

}  // namespace DesignCard

namespace DesignCardHierarchy {

bool decisionPending(const std::vector<BlockItem>& blocks, const std::string& messageId,
                     const std::vector<WidgetState::TimedEntry>& thread, const std::map<std::string, BlockSupport>& catalog) {
    for (const auto& block : blocks) {
        // Only a block this device draws can hold the person back: a known, enabled type at a
        // version it reads, whose payload reports no problems.
        const auto support = catalog.find(block.envelope.type);
        if (support == catalog.end() || support->second.enabled == false) continue;
        if (block.envelope.v > support->second.v) continue;
        const bool drawable = block.v2                                ? block.v2->problems().empty()
                              : block.envelope.type == "status"      ? block.status.has_value()
                              : block.envelope.type == "rule_change" ? block.ruleChange.has_value()
                                                                      : block.block.problems().empty();
        if (!drawable) continue;
        const auto* widget = block.block.as<ChatWidget>();
        if (!widget || (widget->kind != WidgetKind::Decision && widget->kind != WidgetKind::Options)) continue;
        const auto state = WidgetState::derive(*widget, WidgetState::taps(thread, messageId, block.key()));
        if (!state.picked && !state.later) return true;
    }
    return false;
}

bool decisionPending(const std::vector<BlockItem>& blocks, const std::string& messageId,
                     const std::vector<WidgetState::TimedEntry>& thread) {
    return decisionPending(blocks, messageId, thread, BlockCatalog::supported());
}

bool decisionPending(const BoardItem& item, const BoardMessage& message) {
    if (message.blocks.empty()) return false;
    const platform::Json array(message.blocks);
    const auto blocks = BlockItem::list(&array, message.blocks.size());
    return decisionPending(blocks, message.id, WidgetState::entries(item.thread));
}

}  // namespace DesignCardHierarchy

}  // namespace OstrelCore
