#pragma once
// The exact texts the person signs before a widget moves money, ships a release or sends mail.
// Every side builds them with these functions and compares them character for character, so a
// changed amount, row or recipient makes an older signature cover nothing.
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/OverviewBlock.h"
#include "OstrelCore/WidgetV2.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// The text to sign, or the sentence that says why nothing may be signed.
struct SignableText {
    std::string text;                    // empty when refused
    std::optional<std::string> refusal;  // set when refused

    bool signable() const { return !refusal; }
    bool operator==(const SignableText&) const = default;
};

namespace WidgetSigning {

// Why an e-mail whose header text could be split into more headers is never signed.
inline constexpr const char* lineBreakInHeader =
    "This e-mail can’t be signed: its recipient or subject holds a line break.";

// The selected money rows of a table (rows with an id, an amount and an "approve" action), in
// table order: a line with the label, their count, their total and the table's title, then
// one numbered line per row with its amount and its cells.
std::string tableAction(const OverviewBlock::Table& table, const std::vector<std::string>& rows, const std::string& label);

// The selected rows of a batch widget, in batch order, switched off or not; empty text for a
// widget of another kind.
std::string batchAction(const ChatWidget& widget, const std::vector<std::string>& rows);

// The release and its steps that need a signature; empty text for a widget of another kind.
std::string releaseAction(const WidgetV2& widget);

// The drafts of the selected inbox rows, each written out as the e-mail that will be sent.
// Empty text for a widget of another kind. Refused when a selected draft's recipient or subject
// holds a line break, since the signed text would then not show where the headers end.
SignableText inboxAction(const WidgetV2& widget, const std::vector<std::string>& rows);

// One e-mail: "From: ", "To: ", "Subject: ", an empty line and the trimmed body. Refused when
// the recipient or the subject holds a line break.
SignableText emailText(const std::string& from, const std::string& to, const std::string& subject, const std::string& body);

}  // namespace WidgetSigning

}  // namespace OstrelCore
