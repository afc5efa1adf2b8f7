#pragma once
// The listener's value types live in the shared core, which the cloud sync also links; this
// module and its callers keep using them under their own names.
#include "OstrelCore/BuilderLine.h"
#include "OstrelCore/ListenerMerge.h"
#include "OstrelCore/ListenerPresence.h"
#include "OstrelCore/ListenerRule.h"
#include "OstrelCore/ListenerStatus.h"
#include "OstrelCore/ListenerUsage.h"
#include "OstrelCore/WatcherBeat.h"
#include "OstrelCore/WatcherFolder.h"

namespace ListenerCore {

using OstrelCore::BuilderLine;
using OstrelCore::listenerStateFromString;
using OstrelCore::ListenerPresence;
using OstrelCore::ListenerState;
using OstrelCore::ListenerStatus;
using OstrelCore::ListenerUsage;
using OstrelCore::PidAlive;
using OstrelCore::remoteBuilderLine;
using OstrelCore::WatcherBeat;
using OstrelCore::WatcherFolder;
namespace ListenerMerge = OstrelCore::ListenerMerge;
namespace ListenerRule = OstrelCore::ListenerRule;

}  // namespace ListenerCore
