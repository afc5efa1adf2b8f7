// Enrollment requests that arrive through the board: the key proof, one request per device,
// the hour's age limit, the cap of ten, the private pretty file, damaged files, and the lock
// shared with the confirmation side.
#include "OstrelCore/EnrollRequests.h"

#include "../../ApprovalCore/tests/TestSigner.h"
#include "ApprovalCore/SignedApproval.h"
#include "OstrelCore/FileLock.h"
#include "TestSupport/TestSupport.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
namespace SA = ApprovalCore::SignedApproval;
using ApprovalCore::testing::TestSigner;
using platform::Json;
using TestSupport::TempDir;

const platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");

platform::TimePoint secondsAgo(double seconds) { return platform::addSeconds(now, -seconds); }

// A device that asks to become an approver, with the code shown on it.
struct Device {
    TestSigner signer;
    std::string code = "7K2M-Q9ZX";
    ApprovalCore::ApproverEnrollment enrollment() {
        return SA::enrollment("Phone", code, ApprovalCore::ApprovalBiometry::touchID, ApprovalCore::ApprovalUnlock::biometry,
                              signer, secondsAgo(5));
    }
};

// A stored entry of the device received at that stamp, as an earlier add wrote it.
Json entryOf(Device& device, const std::string& receivedAt) {
    EnrollRequest request;
    request.deviceId = device.signer.deviceId();
    request.code = SA::normalizeCode(device.code);
    request.enrollment = device.enrollment();
    request.receivedAt = receivedAt;
    return request.toJson();
}

std::vector<std::string> devicesIn(const fs::path& dir) {
    std::vector<std::string> ids;
    for (const auto& request : EnrollRequests::read(dir)) ids.push_back(request.deviceId);
    return ids;
}

TEST(EnrollRequests, StoresACheckedRequestPrivatelyAndPretty) {
    TempDir temp;
    const fs::path dir = temp / "Ostrel";
    Device phone;
    const auto enrollment = phone.enrollment();
    ASSERT_TRUE(EnrollRequests::add(enrollment, phone.code, "cloud", dir, now));

    const auto stored = EnrollRequests::read(dir);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].deviceId, enrollment.deviceId);
    EXPECT_EQ(stored[0].code, "7K2MQ9ZX");
    EXPECT_EQ(stored[0].enrollment, enrollment);
    EXPECT_EQ(stored[0].receivedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(stored[0].from, "cloud");

    const fs::path file = dir / "enroll-requests.json";
    EXPECT_EQ(TestSupport::modeOf(file), 0600u);
    const std::string text = TestSupport::readText(file);
    EXPECT_EQ(text, Json::parse(text).dump(2));  // two-space indent, keys in order
    EXPECT_EQ(text.find("\\/"), std::string::npos);

    // Without a sender label the key is left out.
    Device other;
    ASSERT_TRUE(EnrollRequests::add(other.enrollment(), other.code, std::nullopt, dir, now));
    const auto json = Json::parse(TestSupport::readText(file));
    EXPECT_FALSE(json.at(1).contains("from"));
}

TEST(EnrollRequests, StoresTheCodeNormalised) {
    struct Case {
        std::string shown;
        std::string typed;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"7K2M-Q9ZX", "7k2m-q9zx", "7K2MQ9ZX"},
        {"A0B1-C1D0", "AOBI-CLDo", "A0B1C1D0"},
        {"ABCD-EFGH", " abcd efgh ", "ABCDEFGH"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Device phone;
        phone.code = c.shown;
        ASSERT_TRUE(EnrollRequests::add(phone.enrollment(), c.typed, std::nullopt, dir.path(), now)) << c.typed;
        const auto stored = EnrollRequests::read(dir.path());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].code, c.stored) << c.typed;
    }
}

TEST(EnrollRequests, AFailedCheckLeavesTheFileExactlyAsItWas) {
    TempDir dir;
    Device old;
    // A stale entry that a successful add would prune.
    const std::string before = platform::writeJson(Json::array({entryOf(old, SA::stamp(secondsAgo(7200)))}));
    TestSupport::writeText(dir / "enroll-requests.json", before);

    Device phone;
    EXPECT_FALSE(EnrollRequests::add(phone.enrollment(), "ZZZZ-ZZZZ", std::nullopt, dir.path(), now));
    auto forged = phone.enrollment();
    forged.deviceId = old.signer.deviceId();
    EXPECT_FALSE(EnrollRequests::add(forged, phone.code, std::nullopt, dir.path(), now));
    EXPECT_EQ(TestSupport::readText(dir / "enroll-requests.json"), before);

    TempDir empty;
    EXPECT_FALSE(EnrollRequests::add(phone.enrollment(), "ZZZZ-ZZZZ", std::nullopt, empty / "Ostrel", now));
    EXPECT_FALSE(fs::exists(empty / "Ostrel"));
}

TEST(EnrollRequests, OneRequestPerDeviceTheLatest) {
    TempDir dir;
    Device phone, other;
    ASSERT_TRUE(EnrollRequests::add(phone.enrollment(), phone.code, "first", dir.path(), secondsAgo(3)));
    ASSERT_TRUE(EnrollRequests::add(other.enrollment(), other.code, std::nullopt, dir.path(), secondsAgo(2)));
    ASSERT_TRUE(EnrollRequests::add(phone.enrollment(), phone.code, "second", dir.path(), now));
    const auto stored = EnrollRequests::read(dir.path());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].deviceId, other.signer.deviceId());
    EXPECT_EQ(stored[1].deviceId, phone.signer.deviceId());
    EXPECT_EQ(stored[1].from, "second");
}

TEST(EnrollRequests, KeepsTheTenNewest) {
    TempDir dir;
    std::vector<Device> devices(11);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        ASSERT_TRUE(EnrollRequests::add(devices[i].enrollment(), devices[i].code, std::nullopt, dir.path(),
                                        secondsAgo(60 - static_cast<double>(i))));
    }
    std::vector<std::string> expected;
    for (std::size_t i = 1; i < devices.size(); ++i) expected.push_back(devices[i].signer.deviceId());
    EXPECT_EQ(devicesIn(dir.path()), expected);
}

TEST(EnrollRequests, DropsRequestsAnHourOldOrUnreadable) {
    struct Case {
        const char* name;
        std::string receivedAt;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"3,600 seconds old", SA::stamp(secondsAgo(3600)), false},
        {"3,599 seconds old", SA::stamp(secondsAgo(3599)), true},
        {"3,599 seconds old without fraction", "2025-03-04T08:15:04Z", true},
        {"unreadable stamp", "yesterday", false},
        {"empty stamp", "", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Device waiting, phone;
        TestSupport::writeText(dir / "enroll-requests.json",
                               platform::writeJson(Json::array({entryOf(waiting, c.receivedAt)})));
        ASSERT_TRUE(EnrollRequests::add(phone.enrollment(), phone.code, std::nullopt, dir.path(), now)) << c.name;
        std::vector<std::string> expected;
        if (c.kept) expected.push_back(waiting.signer.deviceId());
        expected.push_back(phone.signer.deviceId());
        EXPECT_EQ(devicesIn(dir.path()), expected) << c.name;
    }
}

TEST(EnrollRequests, AMalformedFileReadsEmptyAndIsKeptAsideWhenReplaced) {
    TempDir dir;
    Device waiting, phone;
    Json bad = entryOf(waiting, SA::stamp(secondsAgo(10)));
    bad.erase("code");
    const std::string damaged = platform::writeJson(Json::array({entryOf(phone, SA::stamp(secondsAgo(20))), bad}));
    TestSupport::writeText(dir / "enroll-requests.json", damaged);
    EXPECT_TRUE(EnrollRequests::read(dir.path()).empty());

    Device fresh;
    ASSERT_TRUE(EnrollRequests::add(fresh.enrollment(), fresh.code, std::nullopt, dir.path(), now));
    EXPECT_EQ(devicesIn(dir.path()), std::vector<std::string>{fresh.signer.deviceId()});

    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("enroll-requests.json.damaged-", 0) == 0) aside.push_back(TestSupport::readText(entry.path()));
    }
    EXPECT_EQ(aside, std::vector<std::string>{damaged});
}

TEST(EnrollRequests, AnUnwritableFolderAnswersFalse) {
    TempDir temp;
    TestSupport::writeText(temp / "file", "x");
    Device phone;
    EXPECT_FALSE(EnrollRequests::add(phone.enrollment(), phone.code, std::nullopt, temp / "file", now));
}

TEST(EnrollRequests, ShareTheirLockWithTheConfirmationSide) {
    TempDir dir;
    Device phone;
    ASSERT_TRUE(EnrollRequests::add(phone.enrollment(), phone.code, std::nullopt, dir.path(), now));
    const auto request = EnrollRequests::read(dir.path()).at(0);

    // While another thread holds the file's lock, neither writer goes ahead.
    const auto whileLocked = [&](const std::function<void()>& write) {
        std::atomic<bool> released = false;
        std::thread holder([&] {
            auto hold = FileLock::acquire(EnrollRequests::url(dir.path()), 0);
            ASSERT_TRUE(hold);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            released = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        write();
        EXPECT_TRUE(released);
        holder.join();
    };
    Device other;
    whileLocked([&] { EXPECT_TRUE(EnrollRequests::add(other.enrollment(), other.code, std::nullopt, dir.path(), now)); });
    whileLocked([&] { ApprovalCore::EnrollmentConfirm::decline(request, dir.path()); });
    EXPECT_EQ(devicesIn(dir.path()), std::vector<std::string>{other.signer.deviceId()});
}

TEST(EnrollRequests, WritersInManyProcessesLoseNothing) {
    TempDir dir;
    std::vector<Device> devices(5);
    std::vector<ApprovalCore::ApproverEnrollment> enrollments;
    for (auto& device : devices) enrollments.push_back(device.enrollment());
    const auto statuses = TestSupport::inChildren(5, [&](int index) {
        return EnrollRequests::add(enrollments[index], devices[index].code, std::nullopt, dir.path(), now) ? 0 : 1;
    });
    for (int status : statuses) EXPECT_EQ(status, 0);
    auto stored = devicesIn(dir.path());
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> expected;
    for (const auto& enrollment : enrollments) expected.push_back(enrollment.deviceId);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace OstrelCore
