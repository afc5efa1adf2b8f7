#include "ApprovalCore/ApprovalThread.h"

#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ApprovalCore {
namespace {

using CardModel = ThreadApprovalPhase::ApprovalCardModel;
using CompactAction = ThreadApprovalPhase::CompactAction;
using platform::Json;
using TestSupport::at;

const platform::TimePoint now = at("2025-03-04T09:15:00.000Z");

SignedApprovalRequest requestExpiring(const std::string& expiresAt, const std::string& action = "git status") {
    return SignedApprovalRequest::make(1, action, std::nullopt, "nonce-1", "2025-03-04T09:10:00.000Z", expiresAt);
}

std::string repeated(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

WorkModeRisk plainRisk() { return WorkModeRisk{1, std::nullopt, {}}; }

// --- ThreadApprovalRef ---

TEST(ThreadApprovalRefTest, EncodesOnlyPresentFields) {
    EXPECT_EQ((ThreadApprovalRef{"a1", std::nullopt, std::nullopt}.toJson()), Json({{"id", "a1"}}));
    EXPECT_EQ((ThreadApprovalRef{"a1", "h", "w"}.toJson()), Json({{"id", "a1"}, {"actionHash", "h"}, {"widget", "w"}}));
}

TEST(ThreadApprovalRefTest, DecodesLenientlyButRequiresAnId) {
    const ThreadApprovalRef full{"a1", "abc", "weather"};
    EXPECT_EQ(ThreadApprovalRef::decode(full.toJson()), full);
    EXPECT_EQ(ThreadApprovalRef::decode(Json{{"id", "a1"}, {"actionHash", 7}, {"widget", ""}}),
              (ThreadApprovalRef{"a1", std::nullopt, std::nullopt}));

    try {
        ThreadApprovalRef::decode(Json{{"id", ""}, {"actionHash", "abc"}});
        FAIL() << "an empty id decoded";
    } catch (const ApprovalDecodeError& error) {
        EXPECT_STREQ(error.what(), "empty approval id");
        EXPECT_EQ(error.key(), "id");
    }
    for (const Json& bad : {Json{{"id", ""}}, Json{{"actionHash", "abc"}}, Json{{"id", 3}}, Json("a1"), Json()}) {
        EXPECT_THROW(ThreadApprovalRef::decode(bad), ApprovalDecodeError) << bad.dump();
        EXPECT_FALSE(ThreadApprovalRef::fromJson(bad)) << bad.dump();
    }
}

TEST(ThreadApprovalRefTest, HashesFieldByField) {
    std::unordered_set<ThreadApprovalRef> refs = {{"a", "h", std::nullopt}, {"a", std::nullopt, "h"}};
    EXPECT_EQ(refs.size(), 2u);
    EXPECT_TRUE(refs.count({"a", "h", std::nullopt}));
    EXPECT_FALSE(refs.count({"a", std::nullopt, std::nullopt}));
}

// --- phase ---

TEST(ThreadApprovalPhaseTest, PhaseOfAReferencedApproval) {
    const ThreadApprovalRef plain{"a1", std::nullopt, std::nullopt};
    const auto request = requestExpiring("2025-03-04T09:20:00.000Z");
    const ThreadApprovalRef tied{"a1", request.actionHash, std::nullopt};
    const ApprovalSignature signature{"approve", "dev123", "2025-03-04T09:14:00.000Z", "sig"};
    const std::optional<std::string> decided = "2025-03-04T09:13:00Z";
    using P = ThreadApprovalPhase;
    struct Case {
        const char* name;
        ThreadApprovalRef ref;
        bool found;
        std::optional<std::string> state;
        std::optional<std::string> reason;
        std::optional<SignedApprovalRequest> request;
        std::optional<ApprovalSignature> signature;
        P expected;
    };
    const std::vector<Case> cases = {
        {"not found", tied, false, "approved", std::nullopt, request, signature, P::gone()},
        {"hash but no request", tied, true, "approved", std::nullopt, std::nullopt, signature, P::replaced()},
        {"hash differs", {"a1", "other", std::nullopt}, true, "pending", std::nullopt, request, std::nullopt,
         P::replaced()},
        {"hash matches", tied, true, std::nullopt, std::nullopt, request, std::nullopt, P::pending()},
        {"approved then withdrawn", plain, true, "approved", "withdrawn", request, signature, P::withdrawn(true)},
        {"approved with signature", plain, true, "approved", std::nullopt, request, signature,
         P::approved(signature.signedAt, signature.deviceId)},
        {"approved without signature", plain, true, "approved", std::nullopt, request, std::nullopt,
         P::approved(decided, std::nullopt)},
        {"superseded", plain, true, "denied", "superseded", request, std::nullopt, P::replaced()},
        {"denied then withdrawn", plain, true, "denied", "withdrawn", request, std::nullopt, P::withdrawn(false)},
        {"timeout", plain, true, "denied", "timeout", request, std::nullopt, P::expired(decided)},
        {"declined", plain, true, "denied", "person", request, std::nullopt, P::declined(decided)},
        {"declined without reason", plain, true, "denied", std::nullopt, request, std::nullopt, P::declined(decided)},
        {"expired a second ago", plain, true, std::nullopt, std::nullopt,
         requestExpiring("2025-03-04T09:14:59.000Z"), std::nullopt, P::expired("2025-03-04T09:14:59.000Z")},
        {"expires right now", plain, true, "pending", std::nullopt, requestExpiring("2025-03-04T09:15:00Z"),
         std::nullopt, P::expired("2025-03-04T09:15:00Z")},
        {"unreadable expiry stays pending", plain, true, "pending", std::nullopt, requestExpiring("soon"),
         std::nullopt, P::pending()},
        {"no request", plain, true, "running", std::nullopt, std::nullopt, std::nullopt, P::pending()},
    };
    for (const Case& c : cases) {
        const P phase = P::of(c.ref, c.found, c.state, c.reason, decided, c.request, c.signature, now);
        EXPECT_EQ(phase, c.expected) << c.name;
        EXPECT_EQ(phase.isOpen(), c.expected.kind() == P::Kind::pending) << c.name;
    }
    EXPECT_NE(P::withdrawn(true), P::withdrawn(false));
    EXPECT_NE(P::expired("x"), P::declined("x"));
}

TEST(ThreadApprovalPhaseTest, WithdrawnLineSaysWhetherItWasSigned) {
    EXPECT_EQ(ThreadApprovalPhase::withdrawnLine(true), "Signed, not run · the agent stopped");
    EXPECT_EQ(ThreadApprovalPhase::withdrawnLine(false), "Withdrawn · the agent stopped");
}

TEST(ThreadApprovalPhaseTest, Countdown) {
    struct Case {
        double secondsLeft;
        std::string full;
        std::string shortForm;
    };
    const std::vector<Case> cases = {
        {0.5, "Expired", "Expired"},
        {-30, "Expired", "Expired"},
        {1, "Expires in 0:01", "0:01 left"},
        {65, "Expires in 1:05", "1:05 left"},
        {245.9, "Expires in 4:05", "4:05 left"},
        {599, "Expires in 9:59", "9:59 left"},
        {600, "Expires in 10 min", "10 min left"},
        {601, "Expires in 11 min", "11 min left"},
        {700, "Expires in 12 min", "12 min left"},
    };
    for (const Case& c : cases) {
        const std::string until = platform::stampMillis(platform::addSeconds(now, c.secondsLeft));
        EXPECT_EQ(ThreadApprovalPhase::countdown(until, now), c.full) << c.secondsLeft;
        EXPECT_EQ(ThreadApprovalPhase::shortCountdown(until, now), c.shortForm) << c.secondsLeft;
    }
    EXPECT_EQ(ThreadApprovalPhase::countdown("2025-03-04T09:20:00Z", now), "Expires in 5:00");
    for (const std::optional<std::string>& unreadable : {std::optional<std::string>(), std::optional<std::string>("later"),
                                                          std::optional<std::string>("")}) {
        EXPECT_EQ(ThreadApprovalPhase::countdown(unreadable, now), "");
        EXPECT_EQ(ThreadApprovalPhase::shortCountdown(unreadable, now), "");
    }
}

TEST(ThreadApprovalPhaseTest, FoldingAndPreview) {
    // Six lines of 69 letters and five line feeds make 419 characters; one more letter makes 420.
    const std::string line = repeated("x", 69);
    std::string six = line;
    for (int i = 1; i < 6; ++i) six += "\n" + line;
    six += "x";
    ASSERT_EQ(platform::characterCount(six), 420u);
    EXPECT_FALSE(ThreadApprovalPhase::folds(six));
    EXPECT_TRUE(ThreadApprovalPhase::folds(six + "y"));
    EXPECT_TRUE(ThreadApprovalPhase::folds("a\n\n\n\n\n\n"));  // seven lines, six of them empty
    EXPECT_FALSE(ThreadApprovalPhase::folds("a\n\n\n\n\n"));
    // Characters are what a person counts: an emoji with a skin tone is one.
    EXPECT_FALSE(ThreadApprovalPhase::folds(repeated("\U0001F44D\U0001F3FD", 420)));
    EXPECT_TRUE(ThreadApprovalPhase::folds(repeated("\U0001F44D\U0001F3FD", 421)));

    EXPECT_EQ(ThreadApprovalPhase::preview("1\n2\n3\n4\n5\n6\n7\n8"), "1\n2\n3\n4\n5\n6");
    EXPECT_EQ(ThreadApprovalPhase::preview(repeated("ab", 300)), repeated("ab", 210));
    EXPECT_EQ(ThreadApprovalPhase::preview("short"), "short");
}

TEST(ThreadApprovalPhaseTest, NeedsReview) {
    struct Case {
        std::string action;
        bool review;
    };
    const std::vector<Case> cases = {
        {"ls | wc", true},
        {"git status && rm x", true},
        {"RM -rf build", true},
        {"echo hi > f", true},
        {"cat < f", true},
        {"a; b", true},
        {"a || b", true},
        {"echo `id`", true},
        {"echo $(id)", true},
        {"sudo\tapt update", true},
        {"x\nkillall Dock", true},
        {"launchctl list", true},
        {"Turn on Work mode (preview) on Studio (Mac M1) until 2025-03-04T10:00:00Z", true},
        {"1\n2\n3\n4\n5\n6\n7", true},
        {repeated("a", 421), true},
        {"git status", false},
        {"npm run build", false},
        {"rmdir build", false},
        {"git add -A --chmod=+x f", false},
        {"echo $HOME", false},
        {"1\n2\n3\n4\n5\n6", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ThreadApprovalPhase::needsReview(c.action), c.review) << c.action;
}

// --- card model ---

TEST(ApprovalCardModelTest, PlainShortCommand) {
    const CardModel model("Build", std::string("Runs the build"), "npm run build");
    EXPECT_EQ(model.title, "Build");
    EXPECT_EQ(model.details, "Runs the build");
    EXPECT_EQ(model.previewLines, "npm run build");
    EXPECT_FALSE(model.hasMore);
    EXPECT_EQ(model.fullAction, "npm run build");
    EXPECT_EQ(model.displayAction, "npm run build");
    EXPECT_EQ(model.displayLineCount, 1);
    EXPECT_FALSE(model.hasHiddenChars);
    EXPECT_FALSE(model.collapsedBlanks);
    EXPECT_TRUE(model.detailsFit);
    EXPECT_FALSE(model.showsFullByDefault);  // plain and short, and nothing in it needs review
    EXPECT_TRUE(model.fitsOneTap);
}

TEST(ApprovalCardModelTest, BlankRunsCollapseFromThreeLines) {
    const CardModel three("t", std::nullopt, "echo a\n\n \t\n\necho b");
    EXPECT_EQ(three.displayAction, "echo a\n⟨3 blank lines⟩\necho b");
    EXPECT_EQ(three.displayLineCount, 3);
    EXPECT_TRUE(three.collapsedBlanks);
    EXPECT_FALSE(three.fitsOneTap);
    EXPECT_TRUE(three.showsFullByDefault);
    EXPECT_EQ(three.fullAction, "echo a\n\n \t\n\necho b");

    // Collapsed blanks open the card in full even when the rest is short and plain.
    const CardModel plainThree("t", std::nullopt, "echo a\n\n\n\necho b");
    EXPECT_EQ(plainThree.displayAction, "echo a\n⟨3 blank lines⟩\necho b");
    EXPECT_FALSE(plainThree.hasMore);
    EXPECT_TRUE(plainThree.showsFullByDefault);
    EXPECT_FALSE(plainThree.fitsOneTap);

    const CardModel two("t", std::nullopt, "echo a\n\n\necho b");
    EXPECT_EQ(two.displayAction, "echo a\n\n\necho b");
    EXPECT_EQ(two.displayLineCount, 4);
    EXPECT_FALSE(two.collapsedBlanks);

    const CardModel trailing("t", std::nullopt, "echo a\n\n\n\n\n");
    EXPECT_EQ(trailing.displayAction, "echo a\n⟨4 blank lines⟩");
    EXPECT_TRUE(trailing.collapsedBlanks);
}

TEST(ApprovalCardModelTest, OneFinalLineFeedIsNotALine) {
    EXPECT_EQ(CardModel("t", std::nullopt, "ls\n").displayAction, "ls");
    EXPECT_EQ(CardModel("t", std::nullopt, "ls\n").displayLineCount, 1);
    EXPECT_EQ(CardModel("t", std::nullopt, "ls\n\n").displayAction, "ls\n");
    EXPECT_EQ(CardModel("t", std::nullopt, "ls\n\n").displayLineCount, 2);
    EXPECT_EQ(CardModel("t", std::nullopt, "").displayLineCount, 1);
    EXPECT_EQ(CardModel("t", std::nullopt, "\n").displayLineCount, 1);
}

TEST(ApprovalCardModelTest, LongerCommands) {
    const CardModel four("t", std::nullopt, "npm ci\nnpm test\nnpm run build\nnpm run deploy");
    EXPECT_TRUE(four.hasMore);
    EXPECT_EQ(four.previewLines, "npm ci\nnpm test\nnpm run build");
    EXPECT_TRUE(four.showsFullByDefault);
    EXPECT_TRUE(four.fitsOneTap);

    std::string ten = "echo 1";
    for (int i = 2; i <= 10; ++i) ten += "\necho " + std::to_string(i);
    EXPECT_TRUE(CardModel("t", std::nullopt, ten).fitsOneTap);
    EXPECT_FALSE(CardModel("t", std::nullopt, ten + "\necho 11").fitsOneTap);

    // Six hundred scalars fit one tap; one more does not, however few the lines.
    EXPECT_TRUE(CardModel("t", std::nullopt, repeated("a", 600)).fitsOneTap);
    const CardModel long601("t", std::nullopt, repeated("a", 601));
    EXPECT_FALSE(long601.fitsOneTap);
    EXPECT_EQ(long601.previewLines, repeated("a", 420));
    EXPECT_TRUE(long601.hasMore);
    EXPECT_EQ(long601.displayLineCount, 1);
}

TEST(ApprovalCardModelTest, HiddenOrUnusualTextNeverSignsWithOneTap) {
    struct Case {
        const char* name;
        std::optional<std::string> details;
        std::string action;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {"hidden in action", std::nullopt, "rm\u200B -rf x", true},
        {"carriage return", std::nullopt, "ls\r\nrm -rf ~", true},
        {"hidden in details", std::string("ok\u202E"), "ls", true},
        {"accent", std::nullopt, "echo caf\u00E9", false},
        {"four spaces", std::nullopt, "echo a    b", false},
        {"tab", std::nullopt, "echo\ta", false},
    };
    for (const Case& c : cases) {
        const CardModel model("t", c.details, c.action);
        EXPECT_EQ(model.hasHiddenChars, c.hidden) << c.name;
        EXPECT_FALSE(model.fitsOneTap) << c.name;
        EXPECT_TRUE(model.showsFullByDefault) << c.name;
    }
    const CardModel cr("t", std::nullopt, "ls\r\nrm -rf ~");
    EXPECT_EQ(cr.displayAction, "ls⟨U+000D⟩\nrm -rf ~");
    EXPECT_EQ(cr.fullAction, "ls\r\nrm -rf ~");
}

TEST(ApprovalCardModelTest, DetailsShowTwoEscapedLines) {
    const CardModel model("t", std::string("\nfirst\n\nsecond\u200B\nthird\n"), "ls");
    EXPECT_EQ(model.details, "first\nsecond⟨U+200B⟩");
    EXPECT_TRUE(model.hasHiddenChars);
    EXPECT_FALSE(model.detailsFit);
    EXPECT_EQ(CardModel("t", std::string("\n\n"), "ls").details, std::nullopt);
    EXPECT_EQ(CardModel("t", std::nullopt, "ls").details, std::nullopt);
}

TEST(ApprovalCardModelTest, DetailsFit) {
    struct Case {
        std::optional<std::string> details;
        bool fits;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true},
        {std::string("  \n "), true},
        {std::string("one line"), true},
        {std::string("one\n\ntwo\n"), true},
        {std::string("one\ntwo\nthree"), false},
        {std::string("zero\u200Bwidth"), false},
        {repeated("a", 140), true},
        {"  " + repeated("a", 140) + "\n", true},
        {repeated("a", 141), false},
        {repeated("\u00E9", 140), true},
        // Counted in scalars: a thumb with a skin tone is one character but two scalars.
        {repeated("\U0001F44D\U0001F3FD", 70), true},
        {repeated("\U0001F44D\U0001F3FD", 71), false},
        {repeated("e\u0301", 70), false},  // a combining accent is hidden
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardModel::fitsDetails(c.details), c.fits) << c.details.value_or("<none>");
        EXPECT_EQ(CardModel("t", c.details, "ls").detailsFit, c.fits) << c.details.value_or("<none>");
    }
    // Long details keep a short command from signing with one tap.
    EXPECT_FALSE(CardModel("t", repeated("a", 141), "ls").fitsOneTap);
}

TEST(ApprovalCardModelTest, NeedsDeliberateTouch) {
    struct Case {
        const char* name;
        std::string action;
        std::optional<std::string> details;
        std::optional<WorkModeRisk> risk;
        std::optional<std::string> title;
        std::optional<std::string> question;
        bool touch;
    };
    const std::vector<Case> cases = {
        {"plain", "npm run build", std::nullopt, plainRisk(), std::string("Build"), std::nullopt, false},
        {"declared other", "npm run build", std::nullopt, WorkModeRisk{1, "other", {}}, std::nullopt, std::nullopt,
         false},
        {"no risk", "npm run build", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"newer risk", "npm run build", std::nullopt, WorkModeRisk{2, std::nullopt, {}}, std::nullopt, std::nullopt,
         true},
        {"declared money", "npm run build", std::nullopt, WorkModeRisk{1, "money", {}}, std::nullopt, std::nullopt,
         true},
        {"classified", "npm run build", std::nullopt, WorkModeRisk{1, std::nullopt, {"claims"}}, std::nullopt,
         std::nullopt, true},
        {"money in question", "node send.js", std::nullopt, plainRisk(), std::nullopt,
         std::string("Send the refund?"), true},
        {"claims in details", "node run.js", std::string("submits an 837p file"), plainRisk(), std::nullopt,
         std::nullopt, true},
        {"word split by a hidden character", "node pa\u200By.js", std::nullopt, plainRisk(), std::nullopt,
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardModel::needsDeliberateTouch(c.action, c.details, c.risk, c.title, c.question), c.touch)
            << c.name;
    }
}

// --- compact action ---

TEST(ThreadApprovalPhaseTest, CompactAction) {
    using Input = ThreadApprovalPhase::CompactActionInput;
    auto base = [] {
        Input input;
        input.action = "npm run build";
        input.ready = true;
        input.risk = plainRisk();
        input.title = "Build the site";
        return input;
    };
    struct Case {
        const char* name;
        Input input;
        CompactAction expected;
    };
    std::vector<Case> cases;
    cases.push_back({"short plain action", base(), CompactAction::sign});
    {
        Input i = base();
        i.ready = false;
        cases.push_back({"not ready", i, CompactAction::review});
    }
    {
        Input i = base();
        i.expired = true;
        cases.push_back({"expired", i, CompactAction::review});
    }
    {
        Input i = base();
        i.problem = true;
        cases.push_back({"problem", i, CompactAction::review});
    }
    {
        Input i = base();
        i.touchOnly = true;
        cases.push_back({"touch only", i, CompactAction::review});
    }
    {
        Input i = base();
        i.risk.reset();
        cases.push_back({"no risk record", i, CompactAction::review});
    }
    {
        Input i = base();
        i.risk = WorkModeRisk{1, "money", {}};
        cases.push_back({"declared money", i, CompactAction::review});
    }
    {
        Input i = base();
        i.risk = WorkModeRisk{1, "other", {}};
        cases.push_back({"declared other", i, CompactAction::sign});
    }
    {
        Input i = base();
        i.risk = WorkModeRisk{1, std::nullopt, {"other"}};
        cases.push_back({"classified anything", i, CompactAction::review});
    }
    {
        Input i = base();
        i.question = "Pay the invoice?";
        cases.push_back({"category in the texts", i, CompactAction::review});
    }
    {
        Input i = base();
        i.details = "one\ntwo\nthree";
        cases.push_back({"details do not fit", i, CompactAction::review});
    }
    {
        Input i = base();
        i.action = "ls | wc -l";
        cases.push_back({"shell operator still fits", i, CompactAction::sign});
    }
    {
        Input i = base();
        i.action = "ls\u200B";
        cases.push_back({"hidden character", i, CompactAction::review});
    }
    {
        Input i = base();
        i.action = "Turn on Work mode (preview) on Studio (Mac M1) until 2025-03-04T10:00:00Z";
        cases.push_back({"turn-on from a row", i, CompactAction::review});
        i.readsOnItsOwn = true;
        cases.push_back({"turn-on that reads on its own", i, CompactAction::sign});
    }
    for (const Case& c : cases) EXPECT_EQ(ThreadApprovalPhase::compactAction(c.input), c.expected) << c.name;
}

TEST(ThreadApprovalPhaseTest, WidgetSignRefusal) {
    EXPECT_EQ(ThreadApprovalPhase::widgetSignRefusal("open \u202Etxt.exe"),
              "Open this request in Today to read and approve it.");
    EXPECT_EQ(ThreadApprovalPhase::widgetSignRefusal("Set the thermostat to 21"), std::nullopt);
}

// --- opening rule ---

TEST(CompactReadRuleTest, NeedsOpening) {
    using Input = CompactReadRule::Input;
    auto asking = [](std::optional<std::string> question, std::string title) {
        Input input;
        input.question = std::move(question);
        input.title = std::move(title);
        return input;
    };
    struct Case {
        const char* name;
        Input input;
        bool opens;
    };
    std::vector<Case> cases = {
        {"question repeats title", asking("Ship it?", "ship it"), false},
        {"question continues title", asking("Deploy the site to production now", "Deploy the site"), true},
        {"question unrelated and short", asking("Are you sure?", "Deploy"), false},
        {"long question", asking(repeated("q", 61), "Deploy"), true},
        {"sixty characters", asking(repeated("q", 60), "Deploy"), false},
        {"no question", asking(std::nullopt, "Deploy"), false},
        {"blank question", asking(std::string(" \n"), "Deploy"), false},
        {"case and dots ignored", asking("  ...Deploy now.  ", "deploy NOW?"), false},
    };
    {
        Input i = asking(std::nullopt, "t");
        i.agent = true;
        cases.push_back({"agent", i, true});
    }
    {
        Input i = asking(std::nullopt, "t");
        i.cardTied = true;
        cases.push_back({"card tied", i, true});
    }
    {
        Input i = asking(std::nullopt, "t");
        i.hasTable = true;
        cases.push_back({"table", i, true});
    }
    {
        Input i = asking(repeated("q", 80), "t");
        i.signedRequest = true;
        i.details = "short details";
        cases.push_back({"signed with details that fit", i, false});
        i.details = "one\ntwo\nthree";
        cases.push_back({"signed with details that do not fit", i, true});
    }
    {
        Input i = asking(std::nullopt, "t");
        i.details = " some details ";
        cases.push_back({"unsigned with details", i, true});
        i.details = " \n ";
        cases.push_back({"unsigned with blank details", i, false});
    }
    for (const Case& c : cases) EXPECT_EQ(CompactReadRule::needsOpening(c.input), c.opens) << c.name;
}

// --- reply words ---

TEST(ApprovalChoicesTest, CleanTrimsAndBoundsWords) {
    struct Case {
        std::string word;
        std::optional<std::string> cleaned;
    };
    const std::vector<Case> cases = {
        {"  Ship it \t", "Ship it"},
        {"\u00A0Yes\u3000", "Yes"},
        {repeated("a", 24), repeated("a", 24)},
        {repeated("a", 25), std::nullopt},
        {repeated("\U0001F44D\U0001F3FD", 24), repeated("\U0001F44D\U0001F3FD", 24)},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Ship\nit", std::nullopt},
        {"Ship it\n", std::nullopt},
        {"Ship\u2028it", std::nullopt},
        {"Ship\tit", std::nullopt},
        {std::string("a\x07"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ApprovalChoices::clean(c.word), c.cleaned) << c.word;
}

TEST(ApprovalChoicesTest, MakeAndParse) {
    const auto choices = ApprovalChoices::make(" Ship ", "Hold");
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->approve(), "Ship");
    EXPECT_EQ(choices->decline(), "Hold");
    EXPECT_FALSE(ApprovalChoices::make("Ship", ""));
    EXPECT_FALSE(ApprovalChoices::make(repeated("a", 25), "Hold"));

    EXPECT_EQ(ApprovalChoices::parse(Json{{"approve", " Ship"}, {"decline", "Hold "}}), choices);
    for (const Json& bad : {Json{{"approve", "Ship"}}, Json{{"approve", "Ship"}, {"decline", 1}},
                            Json{{"approve", "Ship"}, {"decline", "a\nb"}}, Json::array({"Ship", "Hold"}),
                            Json("Ship")}) {
        EXPECT_FALSE(ApprovalChoices::parse(bad)) << bad.dump();
    }
}

TEST(ApprovalChoicesTest, JsonDecodingFailsOnUncleanWords) {
    const auto choices = ApprovalChoices::make("Ship", "Hold");
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->toJson(), Json({{"approve", "Ship"}, {"decline", "Hold"}}));
    EXPECT_EQ(ApprovalChoices::decode(choices->toJson()), *choices);
    EXPECT_EQ(ApprovalChoices::decode(Json{{"approve", " Ship "}, {"decline", "Hold"}}), *choices);

    for (const Json& unclean : {Json{{"approve", ""}, {"decline", "Hold"}}, Json{{"approve", "Ship"}, {"decline", ""}},
                                Json{{"approve", "Ship"}, {"decline", repeated("n", 25)}}}) {
        try {
            ApprovalChoices::decode(unclean);
            FAIL() << "decoded " << unclean.dump();
        } catch (const ApprovalDecodeError& error) {
            EXPECT_STREQ(error.what(), "bad approval choices");
            EXPECT_EQ(error.key(), "approve");
        }
        EXPECT_FALSE(ApprovalChoices::fromJson(unclean));
    }
    EXPECT_THROW(ApprovalChoices::decode(Json{{"approve", "Ship"}}), ApprovalDecodeError);
    EXPECT_THROW(ApprovalChoices::decode(Json{{"approve", 1}, {"decline", "Hold"}}), ApprovalDecodeError);

    std::unordered_set<ApprovalChoices> set = {*choices, *ApprovalChoices::make("Hold", "Ship")};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace ApprovalCore
