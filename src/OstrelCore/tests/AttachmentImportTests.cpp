#include "OstrelCore/AttachmentImport.h"

#include "OstrelCore/BoardFile.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::TempDir;

// 2025-03-04T09:15:02.417Z is 1741079702417 ms, "m7u9wgb5" in base 36.
const std::string stamp = "m7u9wgb5";

class AttachmentImportTest : public ::testing::Test {
protected:
    TempDir home;
    fs::path dir = home / "Ostrel";
    fs::path outside = home / "outside";
    BoardFile store{dir};
    platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");

    void SetUp() override {
        fs::create_directories(dir);
        fs::create_directories(outside);
        TestSupport::writeText(dir / "board.json", R"({"sections":[{"id":"s","items":[
            {"id":"t1","text":"Plan","thread":[{"id":"m-old","from":"velmo","text":"hola"}]}]}]})");
    }

    fs::path source(const std::string& name, std::size_t bytes) {
        const fs::path path = outside / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }

    static BoardAction reply(std::string id, std::optional<std::string> itemId, std::vector<ActionFile> files,
                             BoardAction::Kind kind = BoardAction::Kind::reply) {
        BoardAction action;
        action.id = std::move(id);
        action.kind = kind;
        action.itemId = std::move(itemId);
        action.files = std::move(files);
        return action;
    }
};

TEST(BoardFileSafeTest, CleansNames) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"..", "file"},
        {".", "file"},
        {"///", "file"},
        {"", "file"},
        {"Ça va", "Ca-va"},
        {"Mañana: plan (final)", "Manana-plan-final"},
        {"../../etc/passwd", "..-..-etc-passwd"},
        {"a_b.c-d", "a_b.c-d"},
        {"--x--", "x"},
        {"日本語", "file"},
        {std::string(100, 'a'), std::string(80, 'a')},
        {"é" + std::string(90, 'b'), "e" + std::string(79, 'b')},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardFile::safe(c.text), c.expected) << c.text;
}

TEST(BoardFileSafeTest, MimeTableAndFallback) {
    EXPECT_EQ(BoardFile::mimes().at("jpeg"), "image/jpeg");
    EXPECT_EQ(BoardFile::mimes().at("md"), "text/markdown");
    EXPECT_EQ(BoardFile::mimes().size(), 12u);
    EXPECT_FALSE(BoardFile::mimes().contains("zip"));
}

TEST_F(AttachmentImportTest, SameNameTwiceGetsANumberedSecondCopy) {
    const fs::path file = source("report.bin", 12);
    const ActionFile declared{"Report.PDF", "", 12, std::nullopt};
    const auto first = store.importAttachment(file, declared, "t1", now);
    const auto second = store.importAttachment(file, declared, "t1", now);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first->path, (dir / "attachments" / "t1" / (stamp + "-Report.pdf")).string());
    EXPECT_EQ(*second->path, (dir / "attachments" / "t1" / (stamp + "-Report-1.pdf")).string());
    for (const auto& attachment : {*first, *second}) {
        EXPECT_EQ(attachment.kind, "file");
        EXPECT_EQ(attachment.title, "Report.PDF");
        EXPECT_EQ(attachment.mime, "application/pdf");
        EXPECT_EQ(attachment.size, 12);
        EXPECT_FALSE(attachment.url);
        EXPECT_EQ(TestSupport::readText(*attachment.path), std::string(12, 'x'));
    }
    EXPECT_EQ(TestSupport::modeOf(dir / "attachments"), 0700u);
    EXPECT_EQ(TestSupport::modeOf(dir / "attachments" / "t1"), 0700u);
}

TEST_F(AttachmentImportTest, DescribesTheCopy) {
    const struct {
        ActionFile file;
        std::string topic, name, title, mime;
    } cases[] = {
        {{"archive.zip", "", 3, {}}, "t1", stamp + "-archive.zip", "archive.zip", "application/octet-stream"},
        {{"notes.TXT", "text/x-custom", 3, {}}, "t1", stamp + "-notes.txt", "notes.TXT", "text/x-custom"},
        {{"", "", 3, {}}, "t1", stamp + "-file", stamp + "-file", "application/octet-stream"},
        {{"README", "", 3, {}}, "t1", stamp + "-README", "README", "application/octet-stream"},
        {{"dir.v2/plan", "", 3, {}}, "t1", stamp + "-dir.v2-plan", "dir.v2/plan", "application/octet-stream"},
        {{"Mañana: plan (final).pdf", "", 3, {}}, "t1", stamp + "-Manana-plan-final.pdf", "Mañana: plan (final).pdf",
         "application/pdf"},
        {{"x.png", "", 3, {}}, "%%%", stamp + "-x.png", "x.png", "image/png"},
    };
    for (const auto& c : cases) {
        const auto attachment = store.importAttachment(source("in", 3), c.file, c.topic, now);
        ASSERT_TRUE(attachment) << c.file.name;
        const std::string folder = BoardFile::safe(c.topic);
        EXPECT_EQ(*attachment->path, (dir / "attachments" / folder / c.name).string()) << c.file.name;
        EXPECT_EQ(attachment->title, c.title);
        EXPECT_EQ(attachment->mime, c.mime) << c.file.name;
    }
    EXPECT_TRUE(fs::exists(dir / "attachments" / "file" / (stamp + "-x.png")));
}

TEST_F(AttachmentImportTest, LeavesOutWhatCannotBeCopied) {
    fs::create_directories(outside / "folder");
    fs::create_symlink(outside / "missing", outside / "dangling");
    const struct {
        const char* what;
        fs::path location;
    } cases[] = {
        {"missing", outside / "none"},
        {"folder", outside / "folder"},
        {"dangling link", outside / "dangling"},
        {"one byte too large", source("big", attachmentSizeLimit + 1)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(store.importAttachment(c.location, {"a.txt", "", 1, {}}, "t1", now)) << c.what;
    }
    EXPECT_TRUE(!fs::exists(dir / "attachments" / "t1") || fs::is_empty(dir / "attachments" / "t1"));
}

TEST_F(AttachmentImportTest, NeverWritesThroughALinkedTopicFolder) {
    fs::create_directories(dir / "attachments");
    fs::create_directory_symlink(outside, dir / "attachments" / "t1");
    EXPECT_FALSE(store.importAttachment(source("in", 3), {"a.txt", "", 3, {}}, "t1", now));
    EXPECT_FALSE(fs::exists(outside / (stamp + "-a.txt")));
}

TEST_F(AttachmentImportTest, ImportsOnlyTheFirstFiveWithinTheLimits) {
    std::vector<ActionFile> files;
    for (int i = 0; i < 7; ++i) files.push_back({"f" + std::to_string(i) + ".txt", "", 4, {}});
    files[1].size = attachmentSizeLimit + 1;  // declared too large: never asked for
    files[2].size = attachmentSizeLimit;      // exactly the limit, and so on disk
    files[3].size = 10;                       // declared small, too large on disk
    const fs::path small = source("small", 4);
    const fs::path exact = source("exact", attachmentSizeLimit);
    const fs::path large = source("large", attachmentSizeLimit + 1);
    std::set<std::size_t> asked;
    const FileLocator locate = [&](const BoardAction&, std::size_t index) -> std::optional<fs::path> {
        asked.insert(index);
        if (index == 2) return exact;
        if (index == 3) return large;
        if (index == 4) return std::nullopt;
        return small;
    };
    const auto imported = store.importFiles({reply("a1", "t1", files)}, locate, now);
    EXPECT_EQ(asked, (std::set<std::size_t>{0, 2, 3, 4}));
    ASSERT_EQ(imported.size(), 1u);
    const auto& byIndex = imported.at("a1");
    EXPECT_EQ(byIndex.size(), 2u);
    EXPECT_TRUE(byIndex.contains(0));
    ASSERT_TRUE(byIndex.contains(2));
    EXPECT_EQ(byIndex.at(2).size, attachmentSizeLimit);
}

TEST_F(AttachmentImportTest, SkipsDeliveredRepliesAndPlacesNewTopics) {
    const fs::path file = source("in", 2);
    const FileLocator locate = [&](const BoardAction&, std::size_t) { return std::optional<fs::path>(file); };
    const std::vector<ActionFile> one = {{"a.md", "", 2, {}}};
    const auto imported = store.importFiles(
        {
            reply("m-old", "t1", one),                                 // its message is already in t1
            reply("new", std::nullopt, one, BoardAction::Kind::newTopic),  // no topic yet
            reply("r2", "gone", one),                                  // topic not on the board
            reply("pin", "t1", one, BoardAction::Kind::pin),           // files of other kinds stay
            reply("empty", "t1", {}),
        },
        locate, now);
    EXPECT_FALSE(imported.contains("m-old"));
    EXPECT_FALSE(imported.contains("pin"));
    EXPECT_FALSE(imported.contains("empty"));
    ASSERT_TRUE(imported.contains("new"));
    EXPECT_EQ(*imported.at("new").at(0).path, (dir / "attachments" / "topic" / (stamp + "-a.md")).string());
    EXPECT_EQ(imported.at("new").at(0).mime, "text/markdown");
    EXPECT_TRUE(imported.contains("r2"));
}

TEST_F(AttachmentImportTest, ReadsNothingWithoutFilesOrLocator) {
    fs::remove(dir / "board.json");
    const FileLocator locate = [](const BoardAction&, std::size_t) { return std::optional<fs::path>(); };
    EXPECT_TRUE(store.importFiles({reply("a", "t1", {})}, locate, now).empty());
    EXPECT_TRUE(store.importFiles({reply("a", "t1", {{"x", "", 1, {}}})}, FileLocator{}, now).empty());
    try {
        store.importFiles({reply("a", "t1", {{"x", "", 1, {}}})}, locate, now);
        FAIL() << "an unreadable board is an error";
    } catch (const BoardFile::FileError& error) {
        EXPECT_EQ(error.kind, BoardFile::FileError::Kind::unreadable);
    }
}

}  // namespace
}  // namespace OstrelCore
