#include "ApprovalCore/WorkModeRisk.h"

#include "ApprovalCore/SignedApprovalRequest.h"

#include "platform/Pattern.h"

#include <unicode/regex.h>

#include <algorithm>
#include <utility>

namespace ApprovalCore {

using platform::Json;

namespace {

// The word tables are fixed: a pattern that does not compile stops the program at first use
// rather than letting a request through unscreened.
struct CategoryPattern {
    WorkModeRisk::Category category;
    platform::Pattern pattern;
};

// Money first, then claims; each table in the order it is tried.
const char* const moneyPatterns[] = {
    R"(stripe)",
    R"(\bpay(s|ing|ment|ments|out|outs|able|ee|er|roll)?\b)",
    R"(\bpaid\b)",
    R"(\brefund(s|ed|ing)?\b)",
    R"(\btransfer(s|red|ring)?\b)",
    R"(\bcharge(s|d|back|backs)?\b)",
    R"(\binvoic(e|es|ed|ing)\b)",
    R"(billing)",
    R"(\bsend-batch\b)",
    R"(\bsend-picked\b)",
    R"(\bwire\b)",
    R"(\bach\b)",
    R"(\bzelle\b)",
    R"(\bvenmo\b)",
    R"(paypal)",
    R"(\bplaid\b)",
    R"(\bcheckout\b)",
    R"(\bsubscription(s)?\b)",
    R"(\bpayment_?intent)",
    R"(\b(pi|ch|re|po|py|tr|in|cus|sub|acct|cs|price|prod)_[A-Za-z0-9]{6,})",
    R"(\b(sk|rk|pk)_(live|test)_)",
    R"(\$\s?\d)",
    R"([€£¥]\s?\d)",
    R"(\d\s?[€£¥])",
    R"(\b\d+(\.\d+)?\s?(usd|eur|mxn|gbp|cad|aud|jpy|cop|ars|brl|clp)\b)",
    R"(\b(usd|eur|mxn|gbp|cad|aud)\b)",
    R"(\bbank\b)",
    R"(\bcredit card)",
    R"(\bdebit card)",
    R"(\bpurchas(e|es|ed|ing)\b)",
    R"(\bbuy\b)",
    R"(\bsell\b)",
    R"(\btrade(s)?\b)",
    R"(\bdeposit(s)?\b)",
    R"(\bwithdraw(al|als)?\b)",
    R"(\bgift card)",
    R"(\bcrypto)",
    R"(\bbitcoin\b)",
    R"(\busdc\b)",
    R"(\bwallet\b)",
    R"(\bbilling\.mjs\b)",
    R"(\bops-billing\b)",
    R"(\bmoney\b)",
    R"(\bcash\b)",
    R"(\bco-?pay(s|ment|ments)?\b)",
    R"(\bcoinsurance\b)",
    R"(\bdeductible(s)?\b)",
    R"(\bcollect(s|ed|ing|ion|ions)?\b)",
    R"(\bfee(s)?\b)",
    R"(\bbalance(s)?\b)",
    R"(\bpric(e|es|ing)\b)",
    R"(\bdonat(e|es|ed|ion|ions)\b)",
    R"(\bpag(ar|ue|ues|o|os|ado|ada|ados|adas|amos|an|ando|ar[eé])\b)",
    R"(\bcobr(o|os|ar|a|an|ado|ada|ando|anza)\b)",
    R"(\breembols)",
    R"(\btransferenc)",
    R"(\bfactur)",
    R"(\bdinero\b)",
    R"(\bsaldo(s)?\b)",
    R"(\bcuota(s)?\b)",
    R"(\btarjeta)",
    R"(\bdevoluci[oó]n)",
    R"(\bcopago)",
    R"(\bpesos?\b)",
    R"(\bd[oó]lar(es)?\b)",
    R"(\beuros?\b)",
    R"(\bdep[oó]sito)",
};

const char* const claimsPatterns[] = {
    R"(claim\s?\.?\s?md)",
    R"(\bclaim(s|ed|ing)?\b)",
    R"(\b83[57][pi]?\b)",
    R"(\bclearinghouse\b)",
    R"(\binsur(er|ers|ance)\b)",
    R"(\bpayer(s)?\b)",
    R"(\bera(s)?\b)",
    R"(\bremittance\b)",
    R"(\bappeal(s|ed)?\b)",
    R"(\bre-?submi)",
    R"(\bhcfa\b)",
    R"(\bcms-?1500\b)",
    R"(\bsuperbill)",
    R"(\bsubmit-?claim)",
    R"(\bcheck-claim-era\b)",
    R"(\bsync-claim)",
    R"(\breclamaci[oó]n)",
    R"(\baseguradora)",
    R"(\beob(s)?\b)",
    R"(\bexplanation of benefits\b)",
    R"(\bdenial(s)?\b)",
    R"(\bprior auth)",
    R"(\b978\d\d\b)",
    R"(\bcpt\b)",
    R"(\bicd-?10\b)",
    R"(\bstedi\b)",
    R"(\bavaility\b)",
    R"(\bwaystar\b)",
    R"(\boffice ally\b)",
    R"(\bseguro(s)?\b)",
    R"(\breclam)",
};

// Compiled once for the life of the process; ICU patterns may be shared between threads.
const std::vector<CategoryPattern>& categoryPatterns() {
    static const std::vector<CategoryPattern> patterns = [] {
        std::vector<CategoryPattern> all;
        for (const char* p : moneyPatterns) {
            all.push_back({WorkModeRisk::Category::money, platform::Pattern(p, UREGEX_CASE_INSENSITIVE)});
        }
        for (const char* p : claimsPatterns) {
            all.push_back({WorkModeRisk::Category::claims, platform::Pattern(p, UREGEX_CASE_INSENSITIVE)});
        }
        return all;
    }();
    return patterns;
}

// One single quote, double quote, backtick or backslash.
const platform::Pattern& quotePattern() {
    static const platform::Pattern pattern(R"(['"`\\])");
    return pattern;
}

const platform::Pattern& camelCasePattern() {
    static const platform::Pattern pattern("([a-z0-9])([A-Z])");
    return pattern;
}

struct EvasionPattern {
    platform::Pattern pattern;
    const char* words;
};

// Shell constructions that can make a command run something other than what it reads as, in
// the order they are tried.
const std::vector<EvasionPattern>& evasionPatterns() {
    static const std::vector<EvasionPattern> patterns = [] {
        const std::pair<const char*, const char*> table[] = {
            {R"(\\)", "a backslash"},
            {R"(''|""|``)", "an empty quote pair"},
            {R"(\$[({])", "a $( or ${ substitution"},
            {R"(`)", "a backtick"},
            {R"([^\s][?*][^\s]|\[[^\]\s]+\])", "a glob"},
            {R"(\b(eval|exec)\b)", "eval or exec"},
            {R"((^|\s)(-e|-c|--eval|--exec|-p|--print)(\s|$))", "an inline-code flag (-e / -c)"},
        };
        std::vector<EvasionPattern> all;
        for (const auto& [pattern, words] : table) all.push_back({platform::Pattern(pattern, UREGEX_CASE_INSENSITIVE), words});
        return all;
    }();
    return patterns;
}

// An interpreter followed by the script it runs (the third group).
const platform::Pattern& interpreterPattern() {
    static const platform::Pattern pattern(
        R"((^|[\s;|&(])(bash|sh|zsh|dash|ksh|fish|node|python3?|ruby|perl|php|osascript|deno|bun|tsx|ts-node|npx|bunx|pwsh)\s+([^\s-][^\s]*))",
        UREGEX_CASE_INSENSITIVE);
    return pattern;
}

// The scripts that the interpreter pattern finds in a text, in order.
std::vector<std::string> interpretedScripts(std::string_view text) {
    std::vector<std::string> scripts;
    for (const auto& groups : interpreterPattern().allMatches(text)) {
        if (groups.size() > 3 && groups[3]) scripts.push_back(*groups[3]);
    }
    return scripts;
}

const char* const noRiskCheck = "This request has no risk check (asked by an older Quellit). It needs your touch.";
const char* const moneyReason = "Money always needs your touch.";
const char* const claimsReason = "Claims always need your touch.";
const char* const unknownCategory = "This request’s category isn’t known. It needs your touch.";
const char* const hiddenScript = "This request runs a script whose contents Work mode can’t see. It needs your touch.";

}  // namespace

std::string toString(WorkModeRisk::Category category) {
    return category == WorkModeRisk::Category::money ? "money" : "claims";
}

std::optional<WorkModeRisk::Category> categoryFromString(std::string_view raw) {
    if (raw == "money") return WorkModeRisk::Category::money;
    if (raw == "claims") return WorkModeRisk::Category::claims;
    return std::nullopt;
}

Json WorkModeRisk::toJson() const {
    Json out = {{"v", v}, {"classified", classified}};
    if (declared) out["declared"] = *declared;
    return out;
}

std::optional<WorkModeRisk> WorkModeRisk::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeRisk risk;
    risk.v = json::requiredInt(json, "v", ok).value_or(0);
    risk.declared = json::optionalString(json, "declared", ok);
    auto classified = json.find("classified");
    if (classified == json.end() || !classified->is_array()) return std::nullopt;
    for (const Json& word : *classified) {
        if (!word.is_string()) return std::nullopt;
        risk.classified.push_back(word.get<std::string>());
    }
    if (!ok) return std::nullopt;
    return risk;
}

std::string WorkModeRisk::normalized(std::string_view text) {
    std::string out = camelCasePattern().replaceAll(quotePattern().replaceAll(text, ""), "$1 $2");
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

std::set<WorkModeRisk::Category> WorkModeRisk::categories(std::string_view text) {
    // The raw form keeps identifiers that need their underscore (pi_3Nabc123); the normalised
    // form exposes words hidden in camel or snake case (sendPayment, send_payment).
    std::string haystack(text);
    haystack += '\n';
    haystack += normalized(text);
    std::set<Category> found;
    for (const CategoryPattern& entry : categoryPatterns()) {
        if (found.count(entry.category)) continue;
        if (entry.pattern.findsIn(haystack)) found.insert(entry.category);
    }
    return found;
}

std::optional<std::string> WorkModeRisk::evasionReason(std::string_view text, const std::vector<WorkModeAllowRule>& allow) {
    for (const EvasionPattern& evasion : evasionPatterns()) {
        if (evasion.pattern.findsIn(text)) {
            return std::string("This request has ") + evasion.words + ", which can hide what runs. It needs your touch.";
        }
    }
    for (const std::string& script : interpretedScripts(text)) {
        bool listed = false;
        for (const WorkModeAllowRule& rule : allow) listed = listed || rule.path == script;
        if (!listed) return std::string(hiddenScript);
    }
    return std::nullopt;
}

std::optional<std::string> WorkModeRisk::shapeReason(const std::optional<SignedApprovalRequest>& request,
                                                     bool hasChoices, bool hasWidget, bool touchOnly) {
    if (!request) return "Only signed requests can be approved by Work mode.";
    if (request->v != 1) return "Agents’ and remote requests always need your touch.";
    if (request->details && *request->details == "Command, exactly as it will run:\n" + request->action) {
        return "Agents’ commands always need your touch.";
    }
    if (hasChoices) return "This card asks you to choose. It needs your touch.";
    if (hasWidget) return "This card signs in place. It needs your touch.";
    if (touchOnly) return "This request asks for your touch.";
    return std::nullopt;
}

std::optional<std::string> WorkModeRisk::manualReason(const std::optional<WorkModeRisk>& risk,
                                                      const std::vector<std::optional<std::string>>& texts,
                                                      const std::optional<ApprovalTable>& table,
                                                      const std::vector<WorkModeAllowRule>& allow) {
    if (!risk || risk->v != 1) return std::string(noRiskCheck);
    // A declared category can only make the screen stricter: "other" still lets the texts speak.
    if (risk->declared && *risk->declared != "other") {
        if (*risk->declared == "money") return std::string(moneyReason);
        if (*risk->declared == "claims") return std::string(claimsReason);
        return std::string(unknownCategory);
    }
    const auto classifiedAs = [&](const char* raw) {
        for (const std::string& word : risk->classified) {
            if (word == raw) return true;
        }
        return false;
    };
    if (classifiedAs("money")) return std::string(moneyReason);
    if (classifiedAs("claims")) return std::string(claimsReason);
    for (const std::string& word : risk->classified) {
        if (!categoryFromString(word)) return std::string(unknownCategory);
    }
    if (table && table->total()) return std::string(moneyReason);

    std::vector<std::string> screened;
    for (const auto& text : texts) {
        if (text) screened.push_back(*text);
    }
    if (table) {
        for (const std::string& header : table->headers()) screened.push_back(header);
        for (const auto& row : table->rows()) {
            for (const std::string& cell : row) screened.push_back(cell);
        }
        if (table->lead()) screened.push_back(*table->lead());
        if (table->tail()) screened.push_back(*table->tail());
    }

    std::string joined;
    for (size_t i = 0; i < screened.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += screened[i];
    }
    const auto found = categories(joined);
    if (found.count(Category::money)) return std::string(moneyReason);
    if (found.count(Category::claims)) return std::string(claimsReason);

    for (const std::string& text : screened) {
        if (auto reason = evasionReason(text, allow)) return reason;
    }
    return std::nullopt;
}

}  // namespace ApprovalCore

std::size_t std::hash<ApprovalCore::WorkModeRisk>::operator()(const ApprovalCore::WorkModeRisk& risk) const noexcept {
    std::size_t seed = std::hash<int>{}(risk.v);
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(risk.declared ? std::hash<std::string>{}(*risk.declared) : 0x51ed27);
    for (const std::string& word : risk.classified) mix(std::hash<std::string>{}(word));
    return seed;
}
