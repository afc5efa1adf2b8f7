#include "OstrelCore/OstrelAgentFinish.h"

#include "platform/Pattern.h"
#include "platform/Text.h"

namespace OstrelCore::OstrelAgentFinish {

std::optional<std::string> plainName(std::string_view title) {
    static const platform::Pattern topicReference(R"(\[\[?topic:[A-Za-z0-9._:-]{1,64}\]\]?)");
    std::string text(title);
    // One removal at a time: taking "[topic:a]" out of "[[topic:[topic:a]b]]" makes a new reference.
    while (topicReference.findsIn(text)) text = topicReference.replaceFirst(text, "");

    std::string joined;
    std::string piece;
    const auto endPiece = [&] {
        if (piece.empty()) return;
        if (!joined.empty()) joined += ' ';
        joined += piece;
        piece.clear();
    };
    for (const auto& character : platform::characters(text)) {
        const auto first = platform::scalars(character);
        if (!first.empty() && platform::isWhitespaceOrNewline(first.front())) {
            endPiece();
        } else {
            piece += character;
        }
    }
    endPiece();
    if (joined.empty()) return std::nullopt;
    return joined;
}

}  // namespace OstrelCore::OstrelAgentFinish
