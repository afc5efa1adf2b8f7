#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/OrderApprovalSetting.h"
#include "ApprovalCore/OrderKeys.h"
#include "ApprovalFilesFixture.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::ApprovalFolders;
using testing::LockHolder;
using testing::TestSigner;

const platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");

std::optional<Json> j(const char* text) { return platform::parseJson(text); }

TEST(OrderApprovalSwitch, IsOnOnlyForTheBooleanTrue) {
    EXPECT_TRUE(OrderApproval::isOn(j(R"({"on": true})")));
    for (const char* off : {R"({"on": 1})", R"({"on": "true"})", R"({"on": false})", R"({})", R"([true])", "true"}) {
        EXPECT_FALSE(OrderApproval::isOn(j(off))) << off;
    }
    EXPECT_FALSE(OrderApproval::isOn(std::nullopt));
}

TEST(OrderApprovalSwitch, VersionIsAWholeNumberFromOneToATrillion) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> version;
    };
    for (const Case& c : std::vector<Case>{{R"({"version": 1})", 1},
                                           {R"({"version": 2.0})", 2},
                                           {R"({"version": 1000000000000})", 1000000000000},
                                           {R"({"version": 0})", std::nullopt},
                                           {R"({"version": -4})", std::nullopt},
                                           {R"({"version": 1.5})", std::nullopt},
                                           {R"({"version": 1000000000001})", std::nullopt},
                                           {R"({"version": true})", std::nullopt},
                                           {R"({"version": "2"})", std::nullopt},
                                           {R"([2])", std::nullopt}}) {
        EXPECT_EQ(OrderApproval::version(j(c.json)), c.version) << c.json;
    }
}

TEST(OrderApprovalSwitch, SwitchOnNeedsBothOnAtOneVersion) {
    EXPECT_TRUE(OrderApproval::switchOn(j(R"({"on":true,"version":3})"), j(R"({"on":true,"version":3})")));
    EXPECT_FALSE(OrderApproval::switchOn(j(R"({"on":true,"version":3})"), j(R"({"on":true,"version":4})")));
    EXPECT_FALSE(OrderApproval::switchOn(j(R"({"on":true})"), j(R"({"on":true})")));
    EXPECT_FALSE(OrderApproval::switchOn(j(R"({"on":true,"version":3})"), j(R"({"on":true})")));
    EXPECT_FALSE(OrderApproval::switchOn(j(R"({"on":true,"version":3})"), j(R"({"on":false,"version":3})")));
    EXPECT_FALSE(OrderApproval::switchOn(j(R"({"on":true,"version":3})"), std::nullopt));
}

TEST(OrderApprovalSwitch, Shown) {
    const auto setting = [](bool on, std::optional<std::int64_t> version) {
        return std::optional<OrderApprovalSetting>(OrderApprovalSetting{on, version, {}, {}, {}, {}});
    };
    EXPECT_FALSE(OrderApprovalSetting::shown(setting(true, 2), setting(false, 3)));
    EXPECT_TRUE(OrderApprovalSetting::shown(setting(true, 3), setting(false, 2)));
    EXPECT_TRUE(OrderApprovalSetting::shown(setting(true, {}), setting(true, {})));
    EXPECT_FALSE(OrderApprovalSetting::shown(setting(true, {}), setting(false, {})));
    EXPECT_FALSE(OrderApprovalSetting::shown(std::nullopt, std::nullopt));
    EXPECT_TRUE(OrderApprovalSetting::shown(std::nullopt, setting(true, 4)));
    EXPECT_TRUE(OrderApprovalSetting::shown(setting(true, 4), std::nullopt));
}

TEST(OrderApprovalSetting, ReadsFieldByFieldAndWritesOnlyWhatIsSet) {
    const auto read = OrderApprovalSetting::fromJson(
        j(R"({"on":true,"version":3,"changedAt":"2025-03-04T09:15:02.417Z","by":7,"key":"text","spentKeys":["a","b"]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (OrderApprovalSetting{true, 3, "2025-03-04T09:15:02.417Z", std::nullopt, std::nullopt,
                                           std::vector<std::string>{"a", "b"}}));
    EXPECT_EQ(OrderApprovalSetting::fromJson(j(R"({"on":true,"key":5,"spentKeys":["a",1]})")),
              (OrderApprovalSetting{true, {}, {}, {}, {}, {}}));
    EXPECT_EQ(OrderApprovalSetting::fromJson(j("[]")), std::nullopt);
    EXPECT_EQ(OrderApprovalSetting::fromJson(std::nullopt), std::nullopt);

    EXPECT_EQ(OrderApprovalSetting{}.toJson(), Json({{"on", false}}));
    const OrderApprovalSetting full{true, 5, "2025-03-04T09:15:02.417Z", "phone",
                                    OrderKeyRecord{"d", "p", "a", "pd", "e", "s"}, std::vector<std::string>{"x"}};
    EXPECT_EQ(full.boardJson(), Json({{"on", true}, {"version", 5}, {"changedAt", "2025-03-04T09:15:02.417Z"}, {"by", "phone"}}));
    EXPECT_EQ(OrderApprovalSetting::fromJson(full.toJson()), full);
}

// An enrolled phone and a message key it endorsed at a given time.
struct Devices {
    TestSigner phone;
    TestSigner messageKey;
    std::vector<ApproverRecord> parents{phone.record("Phone")};

    OrderKeyRecord keyEndorsedAt(platform::TimePoint when) {
        return OrderKeyRecord::endorse(messageKey.publicKeyX963(), phone, when);
    }
};

TEST(OrderApprovalNextSwitch, TurningOnIsCheckedInOrder) {
    Devices devices;
    const auto fresh = devices.keyEndorsedAt(platform::addSeconds(now, -30));
    const auto board = j(R"({"on":false,"version":4})");
    const auto refusal = [&](std::optional<std::int64_t> base, std::optional<OrderKeyRecord> key,
                             std::vector<std::string> spent = {}, std::vector<ApproverRecord> parents = {}) {
        if (parents.empty()) parents = devices.parents;
        return OrderApproval::nextSwitch(board, true, base, key, spent, parents, "phone", now).refused.value_or("");
    };
    EXPECT_EQ(refusal(std::nullopt, fresh), "turning it on must say which switch state the device saw; update the app");
    EXPECT_EQ(refusal(3, fresh), "the switch changed since that device looked at it; turn it on again");
    EXPECT_EQ(refusal(4, std::nullopt), "turning it on needs this device's endorsed message key (one touch)");
    TestSigner stranger;
    EXPECT_EQ(refusal(4, fresh, {}, {stranger.record("Other")}),
              "the message key is not endorsed by a device enrolled on this computer");
    EXPECT_EQ(refusal(4, fresh, {"other", fresh.deviceId}),
              "that touch already turned it on once; turn it on again on the device");

    const auto change = OrderApproval::nextSwitch(board, true, 4, fresh, {}, devices.parents, "phone", now);
    ASSERT_TRUE(change.setting);
    EXPECT_FALSE(change.refused);
    EXPECT_EQ(*change.setting,
              (OrderApprovalSetting{true, 5, "2025-03-04T09:15:02.417Z", "phone", fresh, std::nullopt}));
}

TEST(OrderApprovalNextSwitch, TheTouchMustBeFromTheLastTenMinutes) {
    Devices devices;
    const std::string stale = "turning it on needs a touch in the last 10 minutes (check the device's clock)";
    struct Case {
        double secondsFromNow;
        bool passes;
    };
    for (const Case& c : std::vector<Case>{{-600, true}, {-601, false}, {120, true}, {121, false}, {0, true}}) {
        const auto key = devices.keyEndorsedAt(platform::addSeconds(now, c.secondsFromNow));
        const auto change = OrderApproval::nextSwitch(std::nullopt, true, 0, key, {}, devices.parents, {}, now);
        EXPECT_EQ(change.setting.has_value(), c.passes) << c.secondsFromNow;
        if (!c.passes) {
            EXPECT_EQ(change.refused, stale) << c.secondsFromNow;
        }
    }
    // An endorsement time that does not read, though properly signed, is refused the same way.
    auto unreadable = devices.keyEndorsedAt(now);
    unreadable.endorsedAt = "yesterday";
    unreadable.endorsement = platform::base64Encode(devices.phone.signature(*OrderKeyRecord::endorsementPayload(
        unreadable.deviceId, unreadable.publicKey, unreadable.parentDeviceId, unreadable.endorsedAt)));
    EXPECT_EQ(OrderApproval::nextSwitch(std::nullopt, true, 0, unreadable, {}, devices.parents, {}, now).refused, stale);
}

TEST(OrderApprovalNextSwitch, TurningOffNeedsNoProofAndIgnoresTheBaseVersion) {
    for (const auto& board : {std::optional<Json>(), j(R"({"on":true,"version":7})")}) {
        for (const auto base : {std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
            const auto change = OrderApproval::nextSwitch(board, false, base, std::nullopt, {}, {}, "mac", now);
            ASSERT_TRUE(change.setting);
            EXPECT_EQ(*change.setting, (OrderApprovalSetting{false, board ? 8 : 1, "2025-03-04T09:15:02.417Z", "mac",
                                                             std::nullopt, std::nullopt}));
        }
    }
}

class OrderApprovalFiles : public ::testing::Test {
protected:
    ApprovalFolders folders;
    const ApprovalFiles& files = folders.files;
    Devices devices;

    void writeBoard(const Json& board) { folders.writeJson(files.boardURL(), board); }
    void writeLocal(const std::string& text) {
        std::filesystem::create_directories(files.configDir);
        TestSupport::writeText(files.orderSettingURL(), text);
    }
    Json local() const { return *platform::parseJson(TestSupport::readText(files.orderSettingURL())); }
    static std::string refusalOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ApprovalError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(OrderApprovalFiles, SyncedCopyIsReadFromTheBoard) {
    EXPECT_EQ(files.syncedOrderApproval(), std::nullopt);
    for (const char* board : {"not json", "[1]", R"({"topics":[]})"}) {
        folders.writeJson(files.boardURL(), Json());  // make the folder
        TestSupport::writeText(files.boardURL(), board);
        EXPECT_EQ(files.syncedOrderApproval(), std::nullopt) << board;
    }
    writeBoard({{"orderApproval", {{"on", true}, {"version", 2}}}, {"topics", Json::array()}});
    EXPECT_EQ(files.syncedOrderApproval(), Json({{"on", true}, {"version", 2}}));
}

TEST_F(OrderApprovalFiles, OrderApprovalOnNeedsBothCopiesAndAKeyThatStillHolds) {
    folders.writeApprovers(devices.parents);
    const auto key = devices.keyEndorsedAt(now);
    files.addOrderKey(key, now);
    const auto on = OrderApprovalSetting{true, 3, "2025-03-04T09:15:02.417Z", "phone", key, std::nullopt};
    files.writeOrderSwitch(on);
    EXPECT_FALSE(files.orderApprovalOn()) << "no synced copy";
    writeBoard({{"orderApproval", on.boardJson()}});
    EXPECT_TRUE(files.orderApprovalOn());

    writeBoard({{"orderApproval", {{"on", true}, {"version", 4}}}});
    EXPECT_FALSE(files.orderApprovalOn()) << "versions differ";
    writeBoard({{"orderApproval", on.boardJson()}});

    files.removeOrderKey(key.deviceId);
    EXPECT_FALSE(files.orderApprovalOn()) << "the key left approvers-order.json";
    files.addOrderKey(key, now);
    ASSERT_TRUE(files.orderApprovalOn());

    folders.writeApprovers({});
    EXPECT_FALSE(files.orderApprovalOn()) << "its parent left approvers.json";
}

TEST_F(OrderApprovalFiles, OrderApprovalOnIsOffWithoutAKeyInTheLocalCopy) {
    writeLocal(R"({"on":true,"version":3,"key":"not a record"})");
    writeBoard({{"orderApproval", {{"on", true}, {"version", 3}}}});
    EXPECT_FALSE(files.orderApprovalOn());
}

TEST_F(OrderApprovalFiles, WriteOrderSwitchKeepsTheSpentListAndDropsTheKeyWhenOff) {
    const auto key = devices.keyEndorsedAt(now);
    OrderApprovalSetting on{true, 1, "s", "phone", key, std::vector<std::string>{"ignored"}};
    files.writeOrderSwitch(on);
    files.writeOrderSwitch(on);
    EXPECT_EQ(local()["spentKeys"], Json::array({key.deviceId})) << "an already spent key is listed once";
    EXPECT_EQ(local()["key"], key.toJson());
    EXPECT_EQ(TestSupport::modeOf(files.orderSettingURL()), 0600u);

    files.writeOrderSwitch(OrderApprovalSetting{false, 2, "s", "mac", key, std::nullopt});
    EXPECT_FALSE(local().contains("key"));
    EXPECT_EQ(files.spentSwitchKeys(), std::vector<std::string>{key.deviceId});
}

TEST_F(OrderApprovalFiles, TheSpentListKeepsTheNewest200) {
    std::vector<std::string> spent;
    for (int i = 0; i < 200; ++i) spent.push_back("key-" + std::to_string(i));
    writeLocal(OrderApprovalSetting{false, 1, {}, {}, {}, spent}.toJson().dump());
    const auto key = devices.keyEndorsedAt(now);
    files.writeOrderSwitch(OrderApprovalSetting{true, 2, "s", "phone", key, std::nullopt});
    const auto kept = files.spentSwitchKeys();
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front(), "key-1");
    EXPECT_EQ(kept.back(), key.deviceId);
}

TEST_F(OrderApprovalFiles, MarkSwitchKeySpent) {
    files.markSwitchKeySpent("abc");
    EXPECT_EQ(local(), Json({{"on", false}, {"spentKeys", {"abc"}}}));
    const auto before = std::filesystem::last_write_time(files.orderSettingURL());
    const std::string bytes = TestSupport::readText(files.orderSettingURL());
    std::filesystem::remove(files.orderSettingURL().string() + ".lock");
    files.markSwitchKeySpent("abc");
    EXPECT_EQ(TestSupport::readText(files.orderSettingURL()), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(files.orderSettingURL()), before);

    const auto key = devices.keyEndorsedAt(now);
    files.writeOrderSwitch(OrderApprovalSetting{true, 4, "s", "phone", key, std::nullopt});
    files.markSwitchKeySpent("def");
    const auto read = OrderApprovalSetting::fromJson(local());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (OrderApprovalSetting{true, 4, "s", "phone", key,
                                           std::vector<std::string>{"abc", key.deviceId, "def"}}));
}

TEST_F(OrderApprovalFiles, ForceOrderSwitchOffGoesAheadOfBothCopies) {
    struct Case {
        std::optional<int> local;
        std::optional<int> synced;
        int written;
    };
    for (const Case& c : std::vector<Case>{{7, 9, 10}, {9, 7, 10}, {std::nullopt, std::nullopt, 1}, {std::nullopt, 2, 3}}) {
        std::filesystem::remove(files.orderSettingURL());
        writeBoard({});
        if (c.local) writeLocal(Json({{"on", true}, {"version", *c.local}, {"spentKeys", {"k"}}}).dump());
        if (c.synced) writeBoard({{"orderApproval", {{"on", true}, {"version", *c.synced}}}});
        files.forceOrderSwitchOff("mac", now);
        const auto read = OrderApprovalSetting::fromJson(local());
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->on);
        EXPECT_EQ(read->version, c.written);
        EXPECT_EQ(read->by, "mac");
        EXPECT_EQ(read->changedAt, "2025-03-04T09:15:02.417Z");
        EXPECT_EQ(read->spentKeys.has_value() && !read->spentKeys->empty(), c.local.has_value())
            << "the spent list stays";
        EXPECT_FALSE(files.orderApprovalOn());
    }
}

TEST_F(OrderApprovalFiles, AWriterSaysBusyAndWritesNothingWhileTheLockIsHeld) {
    std::filesystem::create_directories(files.configDir);
    LockHolder holder(files.orderSettingURL());
    const std::string busy = "order-approval.json is busy; try again";
    EXPECT_EQ(refusalOf([&] { files.forceOrderSwitchOff("mac", now); }), busy);
    EXPECT_FALSE(std::filesystem::exists(files.orderSettingURL()));
}

TEST_F(OrderApprovalFiles, ADamagedLocalCopyIsKeptAsideBeforeItIsReplaced) {
    writeLocal("{\"on\": tr");
    files.markSwitchKeySpent("a");
    EXPECT_EQ(files.spentSwitchKeys(), std::vector<std::string>{"a"});
    bool keptAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(files.configDir)) {
        if (entry.path().filename().string().starts_with("order-approval.json.damaged-")) {
            keptAside = TestSupport::readText(entry.path()) == "{\"on\": tr";
        }
    }
    EXPECT_TRUE(keptAside);
}

TEST_F(OrderApprovalFiles, SpentKeysOfProcessesWritingAtOnceAreAllKept) {
    const auto statuses = TestSupport::inChildren(4, [&](int index) {
        for (int i = 0; i < 10; ++i) files.markSwitchKeySpent("k" + std::to_string(index) + "-" + std::to_string(i));
        return 0;
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(files.spentSwitchKeys().size(), 40u);
}

}  // namespace
}  // namespace ApprovalCore
