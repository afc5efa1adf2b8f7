#include "OstrelCore/ListenerMerge.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::TimePoint;
using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

TimePoint ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

ListenerStatus local(ListenerState state, std::optional<TimePoint> since, std::optional<std::string> cwd = "/local") {
    return {state, since, std::move(cwd), 0, false, std::nullopt};
}

ListenerPresence remote(ListenerState state, TimePoint beatAt, std::optional<TimePoint> since,
                        std::optional<std::string> deviceId = "other") {
    return {std::move(deviceId), "  Studio ", state, since, beatAt, "/remote", 2, std::nullopt, std::nullopt,
            std::nullopt};
}

const ListenerStatus emptyOff{};

TEST(ListenerMergeTest, DecisionTable) {
    const auto liveRemote = remote(ListenerState::listening, ago(10), ago(600));
    const auto remoteStatus = ListenerStatus{ListenerState::listening, ago(600), "/remote", 2, false, "Studio"};
    auto offSinceElevenWithDisk = local(ListenerState::notListening, at("2026-03-10T10:00:00Z"));
    offSinceElevenWithDisk.diskLow = true;
    offSinceElevenWithDisk.host = "Kept";
    auto offSinceElevenMerged = offSinceElevenWithDisk;
    offSinceElevenMerged.since = at("2026-03-10T11:00:00Z");
    offSinceElevenMerged.cwd = "/remote";

    const struct {
        const char* name;
        std::optional<ListenerStatus> local;
        std::optional<ListenerPresence> remote;
        std::optional<std::string> selfDeviceId;
        ListenerStatus expected;
    } cases[] = {
        {"local answering wins over a fresh remote listener", local(ListenerState::answering, ago(5)), liveRemote,
         std::nullopt, local(ListenerState::answering, ago(5))},
        {"local listening wins", local(ListenerState::listening, ago(5)), liveRemote, std::nullopt,
         local(ListenerState::listening, ago(5))},
        {"local off loses to a fresh remote listener", local(ListenerState::notListening, ago(5)), liveRemote,
         std::nullopt, remoteStatus},
        {"no local, fresh remote", std::nullopt, liveRemote, std::nullopt, remoteStatus},
        {"remote answering stands in", std::nullopt, remote(ListenerState::answering, ago(10), ago(20)), std::nullopt,
         ListenerStatus{ListenerState::answering, ago(20), "/remote", 2, false, "Studio"}},
        {"own presence come back is ignored", std::nullopt, liveRemote, "other", emptyOff},
        {"own presence with a local off status", local(ListenerState::notListening, ago(5)), liveRemote, "other",
         local(ListenerState::notListening, ago(5))},
        {"no own identifier: used", std::nullopt, liveRemote, std::nullopt, remoteStatus},
        {"remote without identifier: used", std::nullopt,
         remote(ListenerState::listening, ago(10), ago(600), std::nullopt), "self", remoteStatus},
        {"identifiers differ only in capitals: used", std::nullopt,
         remote(ListenerState::listening, ago(10), ago(600), "Other"), "other", remoteStatus},
        {"beat 200 s in the future is fresh", std::nullopt, remote(ListenerState::listening, ago(-200), ago(600)),
         std::nullopt, remoteStatus},
        {"beat exactly 300 s old is stale", std::nullopt, remote(ListenerState::listening, ago(300), ago(600)),
         std::nullopt, local(ListenerState::notListening, ago(300), "/remote")},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, emptyOff},
        {"local off, no remote", local(ListenerState::notListening, ago(5)), std::nullopt, std::nullopt,
         local(ListenerState::notListening, ago(5))},
        {"remote off since earlier keeps the local", local(ListenerState::notListening, at("2026-03-10T10:00:00Z")),
         remote(ListenerState::notListening, ago(10), at("2026-03-10T09:00:00Z")), std::nullopt,
         local(ListenerState::notListening, at("2026-03-10T10:00:00Z"))},
        {"remote off since later moves since and folder, keeps the rest", offSinceElevenWithDisk,
         remote(ListenerState::notListening, ago(10), at("2026-03-10T11:00:00Z")), std::nullopt,
         offSinceElevenMerged},
        {"remote off at the same moment keeps the local",
         local(ListenerState::notListening, at("2026-03-10T11:00:00Z")),
         remote(ListenerState::notListening, ago(10), at("2026-03-10T11:00:00Z")), std::nullopt,
         local(ListenerState::notListening, at("2026-03-10T11:00:00Z"))},
        {"remote off without since, no local", std::nullopt,
         remote(ListenerState::notListening, ago(10), std::nullopt), std::nullopt,
         local(ListenerState::notListening, std::nullopt, "/remote")},
        {"remote off without since, local off", local(ListenerState::notListening, std::nullopt, std::nullopt),
         remote(ListenerState::notListening, ago(10), std::nullopt), std::nullopt,
         local(ListenerState::notListening, std::nullopt, std::nullopt)},
        {"local off without since takes a stale remote's beat", local(ListenerState::notListening, std::nullopt),
         remote(ListenerState::answering, ago(400), ago(500)), std::nullopt,
         local(ListenerState::notListening, ago(400), "/remote")},
        {"a stale remote's beat before the local since", local(ListenerState::notListening, ago(100)),
         remote(ListenerState::listening, ago(400), ago(500)), std::nullopt,
         local(ListenerState::notListening, ago(100))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListenerMerge::merge(c.local, c.remote, c.selfDeviceId, kNow), c.expected);
    }
}

}  // namespace
}  // namespace OstrelCore
