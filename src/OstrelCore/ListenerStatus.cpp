#include "OstrelCore/ListenerStatus.h"

namespace OstrelCore {

std::string toString(ListenerState state) {
    switch (state) {
        case ListenerState::listening: return "listening";
        case ListenerState::answering: return "answering";
        case ListenerState::notListening: return "notListening";
    }
    return "notListening";
}

std::optional<ListenerState> listenerStateFromString(std::string_view raw) {
    if (raw == "listening") return ListenerState::listening;
    if (raw == "answering") return ListenerState::answering;
    if (raw == "notListening") return ListenerState::notListening;
    return std::nullopt;
}

}  // namespace OstrelCore
