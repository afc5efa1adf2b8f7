#include "OstrelCore/MissionCopy.h"

namespace OstrelCore::MissionCopy {

std::string endTitle(std::string_view name) { return "End “" + std::string(name) + "”?"; }
std::string deleteTitle(std::string_view name) { return "Delete “" + std::string(name) + "”?"; }
std::string discardTitle(std::string_view name) { return "Discard “" + std::string(name) + "”?"; }

std::string dialogTitle(std::string_view name, bool isDelete, bool discard) {
    if (discard) return discardTitle(name);
    return isDelete ? deleteTitle(name) : endTitle(name);
}

std::string endBody(int agents, bool paused) {
    const std::string nothingElse = "Nothing outside Quellit changes.";
    if (agents < 1) return nothingElse;
    return "Its " + std::to_string(agents) + (agents == 1 ? " agent" : " agents") +
           (paused ? " won’t run again. " : " stop running. ") + nothingElse;
}

const std::vector<Example>& examples() {
    static const std::vector<Example> list{
        {"Fill my calendar: 20 new clients a month", "Finds and follows up leads · 60 days"},
        {"Cut no-shows to under 5%", "Reminders and easy rescheduling · ongoing"},
        {"Get every claim paid within 30 days", "Watches denials, proposes fixes · ongoing"},
        {"Answer every new lead within an hour", "Drafts replies for your OK · ongoing"},
    };
    return list;
}

}  // namespace OstrelCore::MissionCopy
