#include "ApprovalCore/EnrollmentConfirm.h"

#include "ApprovalCore/SignedApproval.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ApprovalCore;
namespace Confirm = ApprovalCore::EnrollmentConfirm;
using ApprovalCore::testing::TestSigner;
using platform::Json;
using TestSupport::at;

namespace {

namespace fs = std::filesystem;

const platform::TimePoint now = at("2025-03-04T09:15:02.417Z");

std::string stampAt(double secondsFromNow) { return SignedApproval::stamp(platform::addSeconds(now, secondsFromNow)); }

struct Device {
    TestSigner signer;
    std::string code = SignedApproval::newEnrollmentCode();

    EnrollmentRequest request(const std::string& name, const std::string& receivedAt,
                              std::optional<ApprovalUnlock> unlock = ApprovalUnlock::userPresence,
                              std::optional<ApprovalBiometry> biometry = ApprovalBiometry::touchID) {
        EnrollmentRequest r;
        r.deviceId = signer.deviceId();
        r.code = code;
        r.enrollment = SignedApproval::enrollment(name, code, biometry, unlock, signer, platform::addSeconds(now, -5));
        r.receivedAt = receivedAt;
        r.from = "cloud";
        return r;
    }
};

// The person's side of the prompt: answers as told and remembers every reason shown.
struct Person {
    bool answer = true;
    std::vector<std::string> reasons;
    Confirm::Authenticate authenticate() {
        return [this](const std::string& reason) {
            reasons.push_back(reason);
            return answer;
        };
    }
};

class EnrollmentConfirmTest : public ::testing::Test {
protected:
    TestSupport::TempDir temp;
    ApprovalFiles files{temp / "home/.config/ostrel", temp / "home/.local/share/Ostrel"};
    Person person;

    void SetUp() override { fs::create_directories(files.supportDir); }

    fs::path requestsPath() const { return Confirm::url(files.supportDir); }

    void writeRequests(const std::vector<EnrollmentRequest>& requests) {
        Json array = Json::array();
        for (const auto& r : requests) array.push_back(r.toJson());
        TestSupport::writeText(requestsPath(), platform::writeJson(array));
    }
    void writeApprovers(const std::vector<ApproverRecord>& records) { files.writePrivate(records, files.approversURL()); }
    void writePending(const std::vector<ApproverEnrollment>& pending) { files.writePrivate(pending, files.pendingURL()); }

    std::vector<fs::path> damagedCopies(const fs::path& path) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path.parent_path())) {
            if (entry.path().filename().string().starts_with(path.filename().string() + ".damaged-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

std::vector<std::string> deviceIds(const std::vector<EnrollmentRequest>& requests) {
    std::vector<std::string> ids;
    for (const auto& r : requests) ids.push_back(r.deviceId);
    return ids;
}

std::vector<std::string> deviceIds(const std::vector<ApproverRecord>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.deviceId);
    return ids;
}

}  // namespace

// --- the request record ---

TEST(EnrollmentRequest, DecodesStrictlyAndKeepsFromOnlyWhenPresent) {
    Device device;
    auto request = device.request("Ada's laptop", stampAt(0));
    const Json json = request.toJson();
    EXPECT_EQ(EnrollmentRequest::fromJson(json), request);
    EXPECT_EQ(json.at("from"), "cloud");

    auto withoutFrom = request;
    withoutFrom.from.reset();
    EXPECT_FALSE(withoutFrom.toJson().contains("from"));
    EXPECT_NE(withoutFrom, request);

    Json unknown = json;
    unknown["extra"] = 3;
    EXPECT_EQ(EnrollmentRequest::fromJson(unknown), request);

    for (const char* key : {"deviceId", "code", "enrollment", "receivedAt"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_FALSE(EnrollmentRequest::fromJson(missing)) << key;
        Json wrong = json;
        wrong[key] = 5;
        EXPECT_FALSE(EnrollmentRequest::fromJson(wrong)) << key;
    }
    Json wrongFrom = json;
    wrongFrom["from"] = 5;
    EXPECT_FALSE(EnrollmentRequest::fromJson(wrongFrom));
}

TEST(EnrollmentRequest, DerivedValuesForTheInbox) {
    Device device;
    auto request = device.request("", stampAt(0));
    EXPECT_EQ(request.name(), "Device " + device.signer.deviceId().substr(0, 6));
    request.enrollment.name = "Ada's laptop";
    EXPECT_EQ(request.name(), "Ada's laptop");

    EXPECT_EQ(request.fingerprint(), SignedApproval::fingerprint(device.signer.publicKeyX963()));
    request.enrollment.publicKey = "not base64!";
    EXPECT_EQ(request.fingerprint(), "malformed key");

    struct Case {
        std::string code;
        std::string shown;
    };
    for (const auto& c : std::vector<Case>{{"abcd efgh", "ABCD-EFGH"},
                                           {"7K3M-9QXZ", "7K3M-9QXZ"},
                                           {"oil1-2345", "0111-2345"},
                                           {"abc-def", "ABCDEF"},
                                           {"ABCDEFGHJ", "ABCDEFGHJ"}}) {
        request.code = c.code;
        EXPECT_EQ(request.displayCode(), c.shown) << c.code;
    }
}

TEST(EnrollmentRequest, IsStaleAfterTenMinutesOrWithoutAStamp) {
    Device device;
    struct Case {
        std::string receivedAt;
        bool stale;
    };
    for (const auto& c : std::vector<Case>{{stampAt(-600), false},
                                           {stampAt(-600.001), true},
                                           {stampAt(-601), true},
                                           {stampAt(300), false},
                                           {"2025-03-04T09:10:02Z", false},
                                           {"yesterday", true},
                                           {"", true}}) {
        EXPECT_EQ(device.request("x", c.receivedAt).isStale(now), c.stale) << c.receivedAt;
    }
}

// --- reading and listing ---

TEST_F(EnrollmentConfirmTest, ReadAllIsEmptyWhenMissingOrOneEntryIsBad) {
    EXPECT_TRUE(Confirm::readAll(files.supportDir).empty());
    Device a;
    Device b;
    writeRequests({a.request("A", stampAt(0)), b.request("B", stampAt(0))});
    EXPECT_EQ(Confirm::readAll(files.supportDir).size(), 2u);

    Json array = *platform::parseJson(TestSupport::readText(requestsPath()));
    array[1].erase("code");
    TestSupport::writeText(requestsPath(), platform::writeJson(array));
    EXPECT_TRUE(Confirm::readAll(files.supportDir).empty());
}

TEST_F(EnrollmentConfirmTest, WaitingListsFreshUnenrolledProvenRequestsNewestFirst) {
    Device exactlyTen, future, older, sameStampFirst, sameStampSecond, expired, unparsable, enrolled, badProof;
    auto forged = badProof.request("Forged", stampAt(-10));
    forged.code = SignedApproval::newEnrollmentCode();  // the proof was made for another code
    writeApprovers({enrolled.signer.record("Enrolled")});
    writeRequests({
        exactlyTen.request("Ten", stampAt(-600)),
        expired.request("Expired", stampAt(-600.001)),
        older.request("Older", stampAt(-60)),
        sameStampFirst.request("Same 1", stampAt(-30)),
        unparsable.request("Unparsable", "soon"),
        future.request("Future", stampAt(90)),
        enrolled.request("Enrolled", stampAt(-5)),
        forged,
        sameStampSecond.request("Same 2", stampAt(-30)),
    });

    const auto listed = Confirm::waiting(files, now);
    EXPECT_EQ(deviceIds(listed),
              (std::vector<std::string>{future.signer.deviceId(), sameStampFirst.signer.deviceId(),
                                        sameStampSecond.signer.deviceId(), older.signer.deviceId(),
                                        exactlyTen.signer.deviceId()}));
}

// --- confirming ---

TEST_F(EnrollmentConfirmTest, ConfirmAddsTheDeviceTakesTheRequestOutAndClearsItsPending) {
    Device device;
    Device other;
    Device existing;
    const auto request = device.request("  Ada's laptop ", stampAt(-600));
    const auto otherRequest = other.request("Other", stampAt(-20));
    writeRequests({request, otherRequest});
    writeApprovers({existing.signer.record("Phone")});
    writePending({request.enrollment, otherRequest.enrollment});

    const auto outcome = Confirm::confirm(request, files, person.authenticate(), now);

    const auto expected = SignedApproval::checkEnrollment(request.enrollment, request.code, now);
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->name, "Ada's laptop");
    EXPECT_EQ(outcome, Confirm::Outcome::added(*expected));
    EXPECT_EQ(person.reasons, (std::vector<std::string>{"add Ada's laptop as a device that can approve (key " +
                                                        request.fingerprint() + ")"}));
    EXPECT_EQ(files.approvers(), (std::vector<ApproverRecord>{existing.signer.record("Phone"), *expected}));
    EXPECT_EQ(TestSupport::modeOf(files.approversURL()), 0600u);
    EXPECT_EQ(Confirm::readAll(files.supportDir), std::vector<EnrollmentRequest>{otherRequest});
    EXPECT_EQ(files.pending(), std::vector<ApproverEnrollment>{otherRequest.enrollment});
}

TEST_F(EnrollmentConfirmTest, ConfirmCreatesApproversJsonAndReplacesARecordOfTheSameDevice) {
    Device device;
    Device phone;
    auto stale = device.signer.record("Old name");
    writeApprovers({stale, phone.signer.record("Phone")});
    const auto request = device.request("New name", stampAt(-1));
    writeRequests({request});

    const auto outcome = Confirm::confirm(request, files, person.authenticate(), now);
    ASSERT_EQ(outcome.kind, Confirm::Outcome::Kind::added);
    EXPECT_EQ(deviceIds(files.approvers()),
              (std::vector<std::string>{phone.signer.deviceId(), device.signer.deviceId()}));
    EXPECT_EQ(files.approvers().back().name, "New name");
    EXPECT_TRUE(Confirm::readAll(files.supportDir).empty());

    TestSupport::TempDir fresh;
    ApprovalFiles freshFiles{fresh / "config", fresh / "support"};
    fs::create_directories(freshFiles.supportDir);
    Json array = Json::array({request.toJson()});
    TestSupport::writeText(Confirm::url(freshFiles.supportDir), platform::writeJson(array));
    ASSERT_EQ(Confirm::confirm(request, freshFiles, person.authenticate(), now).kind, Confirm::Outcome::Kind::added);
    EXPECT_EQ(freshFiles.approvers().size(), 1u);
    EXPECT_EQ(TestSupport::modeOf(freshFiles.configDir), 0700u);
}

TEST_F(EnrollmentConfirmTest, ConfirmRefusesAndChangesNothing) {
    Device device;
    const auto good = device.request("Laptop", stampAt(-10));

    auto otherCode = good;
    otherCode.code = SignedApproval::newEnrollmentCode();
    auto expired = device.request("Laptop", stampAt(-601));
    auto unparsable = device.request("Laptop", "not a time");
    Device noMethod;
    auto noPresence = noMethod.request("Bare", stampAt(-10), std::nullopt, std::nullopt);
    Device biometryUnlock;
    auto biometryOnlyWord = biometryUnlock.request("Bio", stampAt(-10), ApprovalUnlock::biometry, std::nullopt);
    Device wrongKey;
    auto badKey = wrongKey.request("Bad", stampAt(-10));
    badKey.enrollment.proof = good.enrollment.proof;

    struct Case {
        const char* name;
        EnrollmentRequest stored;
        EnrollmentRequest asked;
        bool answer;
        std::string message;
        bool asksThePerson;
    };
    const std::vector<Case> cases = {
        {"code differs", good, otherCode, true, "That request is gone. Ask again from the other Mac.", false},
        {"expired", expired, expired, true, "That request expired (10 minutes). Ask again from the other Mac.", false},
        {"unparsable stamp", unparsable, unparsable, true,
         "That request expired (10 minutes). Ask again from the other Mac.", false},
        {"proof by another key", badKey, badKey, true, "The request doesn’t prove its key. Nothing was added.", false},
        {"no presence", noPresence, noPresence, true,
         "That device reported no Touch ID, Face ID, Apple Watch or password. Nothing was added.", false},
        {"unlock biometry but no biometry", biometryOnlyWord, biometryOnlyWord, true,
         "That device reported no Touch ID, Face ID, Apple Watch or password. Nothing was added.", false},
        {"not confirmed", good, good, false, "Not confirmed. Nothing was added.", true},
    };
    for (const auto& c : cases) {
        writeRequests({c.stored});
        const std::string before = TestSupport::readText(requestsPath());
        Person asked;
        asked.answer = c.answer;
        EXPECT_EQ(Confirm::confirm(c.asked, files, asked.authenticate(), now), Confirm::Outcome::refused(c.message))
            << c.name;
        EXPECT_EQ(asked.reasons.size(), c.asksThePerson ? 1u : 0u) << c.name;
        EXPECT_FALSE(fs::exists(files.approversURL())) << c.name;
        EXPECT_EQ(TestSupport::readText(requestsPath()), before) << c.name;
    }
}

TEST_F(EnrollmentConfirmTest, ConfirmAcceptsEveryWayOfProvingPresence) {
    struct Case {
        const char* name;
        std::optional<ApprovalUnlock> unlock;
        std::optional<ApprovalBiometry> biometry;
    };
    for (const auto& c : std::vector<Case>{{"signing passphrase", ApprovalUnlock::passphrase, std::nullopt},
                                           {"user presence", ApprovalUnlock::userPresence, std::nullopt},
                                           {"biometry", std::nullopt, ApprovalBiometry::faceID}}) {
        Device device;
        const auto request = device.request(c.name, stampAt(-1), c.unlock, c.biometry);
        writeRequests({request});
        const auto outcome = Confirm::confirm(request, files, person.authenticate(), now);
        ASSERT_EQ(outcome.kind, Confirm::Outcome::Kind::added) << c.name << ": " << outcome.message;
        EXPECT_EQ(outcome.record->unlock, c.unlock);
    }
    EXPECT_EQ(files.approvers().size(), 3u);
}

TEST_F(EnrollmentConfirmTest, ADamagedApproverFileIsKeptAsideBeforeItIsRewritten) {
    Device device;
    const auto request = device.request("Laptop", stampAt(-1));
    writeRequests({request});
    fs::create_directories(files.configDir);
    TestSupport::writeText(files.approversURL(), "[{\"deviceId\": \"half a rec");
    TestSupport::writeText(files.pendingURL(), "not json");

    ASSERT_EQ(Confirm::confirm(request, files, person.authenticate(), now).kind, Confirm::Outcome::Kind::added);
    EXPECT_EQ(deviceIds(files.approvers()), std::vector<std::string>{device.signer.deviceId()});

    const auto approversAside = damagedCopies(files.approversURL());
    ASSERT_EQ(approversAside.size(), 1u);
    EXPECT_EQ(TestSupport::readText(approversAside[0]), "[{\"deviceId\": \"half a rec");
    const auto pendingAside = damagedCopies(files.pendingURL());
    ASSERT_EQ(pendingAside.size(), 1u);
    EXPECT_EQ(TestSupport::readText(pendingAside[0]), "not json");
    EXPECT_EQ(TestSupport::readText(files.pendingURL()), "[]");
}

TEST_F(EnrollmentConfirmTest, ABusyApproverFileRefusesConfirmAndRemove) {
    Device device;
    Device phone;
    Device laptop;
    const auto request = device.request("Laptop", stampAt(-1));
    writeRequests({request});
    writeApprovers({phone.signer.record("Phone"), laptop.signer.record("Laptop")});
    const std::string approversBefore = TestSupport::readText(files.approversURL());

    platform::FileLock held(files.approversURL(), std::chrono::milliseconds(0));
    EXPECT_EQ(Confirm::confirm(request, files, person.authenticate(), now),
              Confirm::Outcome::refused("Couldn’t update approvers.json: approvers.json is busy; try again"));
    EXPECT_EQ(Confirm::readAll(files.supportDir), std::vector<EnrollmentRequest>{request});
    EXPECT_FALSE(fs::exists(files.pendingURL()));

    EXPECT_EQ(Confirm::remove(phone.signer.deviceId(), files, Confirm::AllowLast::no, person.authenticate()),
              Confirm::RemoveOutcome::refused("Couldn’t update approvers.json: approvers.json is busy; try again"));
    EXPECT_EQ(TestSupport::readText(files.approversURL()), approversBefore);
}

TEST_F(EnrollmentConfirmTest, ConfirmsInSeveralProcessesAtOnceLoseNoApprover) {
    constexpr int count = 4;
    std::vector<Device> devices(count);
    std::vector<EnrollmentRequest> requests;
    for (int i = 0; i < count; ++i) requests.push_back(devices[i].request("Device " + std::to_string(i), stampAt(-1)));
    writeRequests(requests);

    const auto statuses = TestSupport::inChildren(count, [&](int index) {
        Person child;
        const auto outcome = Confirm::confirm(requests[index], files, child.authenticate(), now);
        return outcome.kind == Confirm::Outcome::Kind::added ? 0 : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>(count, 0));
    EXPECT_EQ(files.approvers().size(), static_cast<size_t>(count));
}

// --- declining ---

TEST_F(EnrollmentConfirmTest, DeclineTakesOutEveryEntryOfThatDeviceAndStampWhateverItsCode) {
    Device device;
    Device other;
    const auto request = device.request("Laptop", stampAt(-5));
    auto sameOtherCode = request;
    sameOtherCode.code = "ZZZZZZZZ";
    const auto laterAsk = device.request("Laptop", stampAt(-1));
    const auto otherRequest = other.request("Other", stampAt(-5));
    writeRequests({request, otherRequest, sameOtherCode, laterAsk});

    auto asked = request;
    asked.code = "QQQQQQQQ";
    EXPECT_EQ(Confirm::confirm(asked, files, person.authenticate(), now).message,
              "That request is gone. Ask again from the other Mac.");
    Confirm::decline(asked, files.supportDir);
    EXPECT_EQ(Confirm::readAll(files.supportDir), (std::vector<EnrollmentRequest>{otherRequest, laterAsk}));

    // Pretty JSON with sorted keys and plain slashes.
    const std::string text = TestSupport::readText(requestsPath());
    EXPECT_EQ(text, platform::writeJson(Json::array({otherRequest.toJson(), laterAsk.toJson()})));
    EXPECT_EQ(TestSupport::modeOf(requestsPath()), 0600u);
}

TEST_F(EnrollmentConfirmTest, DeclineWithoutAFileCreatesAnEmptyOne) {
    Device device;
    Confirm::decline(device.request("Laptop", stampAt(0)), files.supportDir);
    EXPECT_EQ(TestSupport::readText(requestsPath()), "[]");
}

TEST_F(EnrollmentConfirmTest, DeclineKeepsADamagedRequestFileAside) {
    Device device;
    TestSupport::writeText(requestsPath(), "[{\"deviceId\": 3}]");
    Confirm::decline(device.request("Laptop", stampAt(0)), files.supportDir);
    EXPECT_EQ(TestSupport::readText(requestsPath()), "[]");
    const auto aside = damagedCopies(requestsPath());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(TestSupport::readText(aside[0]), "[{\"deviceId\": 3}]");
}

// --- removing ---

TEST_F(EnrollmentConfirmTest, RemoveAsksThePersonAndTakesEveryRecordOfTheDeviceOut) {
    Device phone;
    Device laptop;
    auto first = phone.signer.record("Phone");
    auto duplicate = first;
    duplicate.name = "Phone again";
    writeApprovers({first, laptop.signer.record("Laptop"), duplicate});

    const auto outcome = Confirm::remove(phone.signer.deviceId(), files, Confirm::AllowLast::no, person.authenticate());
    EXPECT_EQ(outcome, Confirm::RemoveOutcome::removed(first));
    EXPECT_EQ(person.reasons, (std::vector<std::string>{"remove Phone as a device that can approve (key " +
                                                        Confirm::fingerprint(first) + ")"}));
    EXPECT_EQ(files.approvers(), std::vector<ApproverRecord>{laptop.signer.record("Laptop")});
}

TEST_F(EnrollmentConfirmTest, RemoveRefusesOrStopsAtTheLastDevice) {
    Device phone;
    Device laptop;
    const auto record = phone.signer.record("Phone");

    writeApprovers({record});
    EXPECT_EQ(Confirm::remove(laptop.signer.deviceId(), files, Confirm::AllowLast::yes, person.authenticate()),
              Confirm::RemoveOutcome::refused("That device is already gone."));
    EXPECT_EQ(Confirm::remove(phone.signer.deviceId(), files, Confirm::AllowLast::no, person.authenticate()),
              Confirm::RemoveOutcome::lastDevice(record));
    EXPECT_TRUE(person.reasons.empty());
    EXPECT_EQ(files.approvers().size(), 1u);

    person.answer = false;
    EXPECT_EQ(Confirm::remove(phone.signer.deviceId(), files, Confirm::AllowLast::yes, person.authenticate()),
              Confirm::RemoveOutcome::refused("Not confirmed. Nothing was removed."));
    EXPECT_EQ(files.approvers().size(), 1u);

    person.answer = true;
    EXPECT_EQ(Confirm::remove(phone.signer.deviceId(), files, Confirm::AllowLast::yes, person.authenticate()),
              Confirm::RemoveOutcome::removed(record));
    EXPECT_EQ(TestSupport::readText(files.approversURL()), "[]");

    EXPECT_EQ(Confirm::remove(phone.signer.deviceId(), files, Confirm::AllowLast::yes, person.authenticate()),
              Confirm::RemoveOutcome::refused("That device is already gone."));
    EXPECT_EQ(person.reasons.size(), 2u);
}

TEST_F(EnrollmentConfirmTest, FingerprintOfARecordWithABadKey) {
    Device phone;
    auto record = phone.signer.record("Phone");
    EXPECT_EQ(Confirm::fingerprint(record), SignedApproval::fingerprint(phone.signer.publicKeyX963()));
    record.publicKey = "%%%";
    EXPECT_EQ(Confirm::fingerprint(record), "malformed key");
}

// --- housekeeping notes ---

namespace {

ApproverRecord approver(const std::string& id, const std::string& name, const std::string& addedAt) {
    return ApproverRecord{id, name, "key", addedAt, std::nullopt, ApprovalUnlock::userPresence, std::nullopt};
}

ApproverEnrollment pendingEnrollment(const std::string& id, const std::string& name, const std::string& requestedAt) {
    ApproverEnrollment e;
    e.deviceId = id;
    e.name = name;
    e.publicKey = "key";
    e.requestedAt = requestedAt;
    e.proof = "proof";
    return e;
}

}  // namespace

TEST(EnrollmentConfirmHygiene, OlderKeysOfOneNamePointToTheNewest) {
    const std::vector<ApproverRecord> approvers = {
        approver("b-old", "Phone", "2025-01-01T00:00:00.000Z"),
        approver("a-new", " phone\t", "2025-02-01T00:00:00.000Z"),
        approver("unique", "Laptop", "2025-01-01T00:00:00.000Z"),
        approver("t-3", "Tablet", "2025-01-03T00:00:00.000Z"),
        approver("t-1", "Tablet", "2025-01-01T00:00:00.000Z"),
        approver("t-2", "TABLET", "2025-01-02T00:00:00.000Z"),
        approver("w-1", "Watch", "2025-01-01T00:00:00.000Z"),
        approver("w-2", "Watch", "2025-01-01T00:00:00.000Z"),
        approver("n-1", "Phone\n", "2025-01-05T00:00:00.000Z"),
    };
    using Confirm::OlderKey;
    const std::vector<Confirm::Note> expected = {
        OlderKey{"b-old", "Phone", "2025-01-01T00:00:00.000Z", "a-new"},
        OlderKey{"t-1", "Tablet", "2025-01-01T00:00:00.000Z", "t-3"},
        OlderKey{"t-2", "TABLET", "2025-01-02T00:00:00.000Z", "t-3"},
        OlderKey{"w-2", "Watch", "2025-01-01T00:00:00.000Z", "w-1"},
    };
    EXPECT_EQ(Confirm::hygiene(approvers, {}, now), expected);
}

TEST(EnrollmentConfirmHygiene, StalePendingAfterTenMinutesAndOlderKeysFirst) {
    const std::vector<ApproverEnrollment> pending = {
        pendingEnrollment("p-fresh", "Fresh", stampAt(-600)),
        pendingEnrollment("p-old", "Old", stampAt(-601)),
        pendingEnrollment("p-bad", "Bad", "whenever"),
        pendingEnrollment("p-future", "Future", stampAt(600)),
    };
    const std::vector<ApproverRecord> approvers = {approver("z-old", "Phone", "2025-01-01T00:00:00.000Z"),
                                                   approver("z-new", "Phone", "2025-01-02T00:00:00.000Z")};
    using Confirm::OlderKey;
    using Confirm::StalePending;
    const std::vector<Confirm::Note> expected = {
        OlderKey{"z-old", "Phone", "2025-01-01T00:00:00.000Z", "z-new"},
        StalePending{"p-bad", "Bad", "whenever"},
        StalePending{"p-old", "Old", stampAt(-601)},
    };
    EXPECT_EQ(Confirm::hygiene(approvers, pending, now), expected);
}

TEST(EnrollmentConfirmHygiene, NotesAreOrderedByTheirTextForm) {
    EXPECT_EQ(Confirm::text(Confirm::OlderKey{"id", "Ada's \"Phone\" \\ x", "2025", "new"}),
              R"(olderKey(deviceId: "id", name: "Ada's \"Phone\" \\ x", addedAt: "2025", newerId: "new"))");
    EXPECT_EQ(Confirm::text(Confirm::StalePending{"id", "Name", "2025"}),
              R"(stalePending(deviceId: "id", name: "Name", requestedAt: "2025"))");

    // The same device id in two pending enrollments: ordered by name next.
    const std::vector<ApproverEnrollment> pending = {pendingEnrollment("same", "Zed", "x"),
                                                     pendingEnrollment("same", "Amy", "x")};
    const std::vector<Confirm::Note> expected = {Confirm::StalePending{"same", "Amy", "x"},
                                                 Confirm::StalePending{"same", "Zed", "x"}};
    EXPECT_EQ(Confirm::hygiene({}, pending, now), expected);
}
