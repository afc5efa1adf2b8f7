// The book of used approvals read straight from its text must take and refuse exactly what
// reading it as a JSON tree and decoding each record would.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/RecordFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace ApprovalCore {
namespace {

using platform::Json;
using UsedNonce = ApprovalFiles::UsedNonce;

// The slow, obvious reading the decoder stands in for: a JSON tree, then each record.
std::optional<std::vector<UsedNonce>> throughTree(std::string_view text) {
    return RecordFile::decodeList<UsedNonce>(text);
}

const std::string base = R"("nonce":"n1","id":"r1","actionHash":"h1","usedAt":"2026-12-01T10:00:00Z")";

struct BookCase {
    const char* name;
    std::string text;
    bool readable;
    friend void PrintTo(const BookCase& c, std::ostream* out) { *out << c.name; }
};

class UsedNonceBookTest : public ::testing::TestWithParam<BookCase> {};

TEST_P(UsedNonceBookTest, ReadsAsTheTreeWould) {
    const auto& c = GetParam();
    const auto fast = UsedNonce::decodeBook(c.text);
    const auto slow = throughTree(c.text);
    EXPECT_EQ(fast.has_value(), c.readable) << c.text;
    EXPECT_EQ(fast, slow) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UsedNonceBookTest,
    ::testing::Values(
        BookCase{"Empty", "[]", true},
        BookCase{"EmptyWithSpace", " \n[ ]\n ", true},
        BookCase{"OneRecord", "[{" + base + "}]", true},
        BookCase{"AllOptionals",
                 "[{" + base + R"(,"via":"phone","topicId":"t","messageAt":"m","workSession":"w"})" + "]", true},
        BookCase{"OptionalNull", "[{" + base + R"(,"via":null,"topicId":null})" + "]", true},
        BookCase{"OptionalNumber", "[{" + base + R"(,"via":3})" + "]", false},
        BookCase{"OptionalObject", "[{" + base + R"(,"topicId":{"a":"b"}})" + "]", false},
        BookCase{"OptionalArray", "[{" + base + R"(,"messageAt":["x"]})" + "]", false},
        BookCase{"RequiredMissing", R"([{"nonce":"n","id":"r","actionHash":"h"}])", false},
        BookCase{"RequiredNull", R"([{"nonce":null,"id":"r","actionHash":"h","usedAt":"u"}])", false},
        BookCase{"RequiredNested", R"([{"nonce":{"x":"y"},"id":"r","actionHash":"h","usedAt":"u"}])", false},
        BookCase{"UnknownKeysKept", "[{" + base + R"(,"extra":{"nonce":5,"deep":[1,{"id":null}]},"more":[[]]})" + "]",
                 true},
        BookCase{"DuplicateLastTextWins", "[{" + base + R"(,"nonce":"second"})" + "]", true},
        BookCase{"DuplicateLastNonTextLoses", "[{" + base + R"(,"nonce":7})" + "]", false},
        BookCase{"DuplicateTextAfterNonText", R"([{"nonce":[1],"nonce":"n","id":"r","actionHash":"h","usedAt":"u"}])",
                 true},
        BookCase{"DuplicateOptionalNullLast", "[{" + base + R"(,"via":"a","via":null})" + "]", true},
        BookCase{"SecondRecordDamaged", "[{" + base + R"(},{"nonce":"n2"}])", false},
        BookCase{"ElementNotObject", "[{" + base + "},\"text\"]", false},
        BookCase{"ElementArray", "[[]]", false},
        BookCase{"ElementNull", "[null]", false},
        BookCase{"TopObject", "{" + base + "}", false},
        BookCase{"TopText", R"("book")", false},
        BookCase{"TopNumber", "42", false},
        BookCase{"Nothing", "", false},
        BookCase{"Truncated", "[{" + base, false},
        BookCase{"TrailingGarbage", "[{" + base + "}] x", false},
        BookCase{"TwoDocuments", "[][]", false},
        BookCase{"Escapes", R"([{"nonce":"a\"b\\c\u00e9\ud83d\ude00","id":"r","actionHash":"h","usedAt":"u"}])", true},
        BookCase{"RawUnicode", "[{\"nonce\":\"\xc3\xa9\xe2\x82\xac\",\"id\":\"r\",\"actionHash\":\"h\",\"usedAt\":\"u\"}]",
                 true},
        BookCase{"InvalidUtf8", "[{\"nonce\":\"\xff\",\"id\":\"r\",\"actionHash\":\"h\",\"usedAt\":\"u\"}]", false},
        BookCase{"WrittenLayout", "[\n  {\n    " + base + "\n  },\r\n\t{" + base + "}\n]\n", true},
        BookCase{"EmptyRecord", "[{}]", false},
        BookCase{"TrailingCommaInBook", "[{" + base + "},]", false},
        BookCase{"TrailingCommaInRecord", "[{" + base + ",}]", false},
        BookCase{"MissingCommaInRecord", R"([{"nonce":"n" "id":"r","actionHash":"h","usedAt":"u"}])", false},
        BookCase{"MissingCommaInBook", "[{" + base + "}{" + base + "}]", false},
        BookCase{"MissingColon", R"([{"nonce" "n","id":"r","actionHash":"h","usedAt":"u"}])", false},
        BookCase{"TabInsideText", "[{\"nonce\":\"a\tb\",\"id\":\"r\",\"actionHash\":\"h\",\"usedAt\":\"u\"}]", false},
        BookCase{"DeleteInsideText", "[{\"nonce\":\"a\x7f\",\"id\":\"r\",\"actionHash\":\"h\",\"usedAt\":\"u\"}]", true},
        BookCase{"NullWithTail", "[{" + base + R"(,"via":nullx})" + "]", false},
        BookCase{"NullCutShort", "[{" + base + R"(,"via":nul)", false},
        BookCase{"UnclosedText", R"([{"nonce":"n)", false},
        BookCase{"EscapedKeyOfAField", R"([{"non\u0063e":"n","id":"r","actionHash":"h","usedAt":"u"}])", true},
        BookCase{"RequiredNullAfterText", "[{" + base + R"(,"usedAt":null})" + "]", false},
        BookCase{"KeyThatIsAFieldsValue", R"([{"x":"nonce","nonce":"n","id":"r","actionHash":"h","usedAt":"u"}])",
                 true}),
    [](const ::testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

TEST(UsedNonceBook, MutatedBooksReadAsTheTreeWould) {
    // A written book, then many copies each with a few bytes changed, put in or taken out, from
    // the characters that steer a JSON reader; a fixed seed keeps every run the same.
    UsedNonce first{"n1", "r1", "h1", "2026-12-01T10:00:00Z", "work", std::nullopt, "m1", std::nullopt};
    UsedNonce second{"n2", "order:x", "h2", "2026-12-01T11:00:00Z", std::nullopt, "t2", std::nullopt, "w2"};
    const std::string book = UsedNonce::encodeBook({first, second});
    const std::string steering = "[]{}\",:\\ \n\tnul0-e.u/x\x01\xc3\xa9\xff";
    std::mt19937 random(20261218);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int readable = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = book;
        for (std::size_t edits = 1 + below(3); edits > 0; --edits) {
            const std::size_t at = below(text.size());
            const char c = steering[below(steering.size())];
            switch (below(3)) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, 1, c); break;
            default: text.erase(at, 1); break;
            }
        }
        const auto fast = UsedNonce::decodeBook(text);
        ASSERT_EQ(fast, throughTree(text)) << text;
        readable += fast.has_value();
    }
    // Some changes leave a book (spaces, a changed letter in a value), so both outcomes are compared.
    EXPECT_GT(readable, 0);
}

TEST(UsedNonceBook, KeepsEveryRecordInOrderWithItsOwnFields) {
    // Fields of one record must not leak into the next, which leaves them out.
    const std::string text = "[{" + base + R"(,"via":"phone","workSession":"w1"},)" +
                             R"({"nonce":"n2","id":"r2","actionHash":"h2","usedAt":"u2"}])";
    const auto book = UsedNonce::decodeBook(text);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->size(), 2u);
    EXPECT_EQ((*book)[0].via, "phone");
    EXPECT_EQ((*book)[0].workSession, "w1");
    EXPECT_EQ((*book)[1].nonce, "n2");
    EXPECT_EQ((*book)[1].via, std::nullopt);
    EXPECT_EQ((*book)[1].workSession, std::nullopt);
}

TEST(UsedNonceBook, ReadsBackWhatItsRecordsWrite) {
    UsedNonce first{"n1", "r1", "h1", "2026-12-01T10:00:00Z", "phone", "t1", "m1", "w1"};
    UsedNonce second{"n2", "r2", "h2", "2026-12-01T11:00:00Z", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const Json book = Json::array({first.toJson(), second.toJson()});
    const auto read = UsedNonce::decodeBook(book.dump(2));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<UsedNonce>{first, second}));
}

UsedNonce withNonce(std::string nonce) {
    return UsedNonce{std::move(nonce), "r", "h", "2026-12-01T10:00:00Z", std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt};
}

UsedNonce withOptionals(std::string value) {
    return UsedNonce{"n", "r", "h", "u", value, value, value, value};
}

struct WriteCase {
    const char* name;
    std::vector<UsedNonce> records;
    friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
};

class UsedNonceBookWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(UsedNonceBookWriteTest, WritesTheTextOfItsJsonAndReadsItBack) {
    const auto& records = GetParam().records;
    Json array = Json::array();
    for (const auto& record : records) array.push_back(record.toJson());
    const std::string text = UsedNonce::encodeBook(records);
    EXPECT_EQ(text, platform::writeJson(array, platform::JsonLayout::Pretty, platform::Slashes::Plain));
    EXPECT_EQ(UsedNonce::decodeBook(text), records);
}

INSTANTIATE_TEST_SUITE_P(
    Records, UsedNonceBookWriteTest,
    ::testing::Values(WriteCase{"Empty", {}}, WriteCase{"RequiredOnly", {withNonce("n1")}},
                      WriteCase{"EveryOptional", {withOptionals("v")}},
                      WriteCase{"Mixed", {withNonce("n1"), withOptionals("work"), withNonce("n3")}},
                      WriteCase{"EmptyTexts", {withNonce(""), withOptionals("")}},
                      WriteCase{"Slash", {withNonce("order:a/b")}},
                      WriteCase{"Quote", {withNonce("n1"), withNonce("say \"hi\"")}},
                      WriteCase{"Backslash", {withOptionals("C:\\x")}},
                      WriteCase{"ControlCharacter", {withNonce("a\nb\x01")}},
                      WriteCase{"Delete", {withNonce("a\x7f")}},
                      WriteCase{"Unicode", {withOptionals("caf\xc3\xa9 \xe2\x82\xac")}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ApprovalCore
