#include "OstrelCore/GoalNoteSync.h"

#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardViews.h"
#include "platform/Crypto.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

namespace OstrelCore {

namespace fs = std::filesystem;
using platform::Json;

namespace {

constexpr std::string_view kGoalsFolder = GoalNotes::folderName;

std::string trimmedSpacesAndTabs(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

// "~" or "~user" at the start stands for that home folder.
fs::path expandedTilde(const std::string& text, const fs::path& home) {
    if (text.empty() || text[0] != '~') return fs::path(text);
    const auto slash = text.find('/');
    const auto user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const auto rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    fs::path base = home;
    if (!user.empty()) {
        const passwd* entry = getpwnam(user.c_str());
        if (entry == nullptr || entry->pw_dir == nullptr) return fs::path(text);
        base = entry->pw_dir;
    }
    return rest.empty() ? base : base / rest;
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return {};
        names.push_back(it->path().filename().string());
    }
    return names;
}

// On this platform no file waits for a cloud download: placeholders are only recognised so
// their goals are not given a second note, and a download request has nobody to ask.
void requestDownload(const fs::path&) {}

bool keptInOpenLink(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) return true;
    return c == U'-' || c == U'.' || c == U'_' || c == U'~' || c == U'/';
}

std::string encodedForLink(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto scalars = platform::scalars(value);
    if (platform::utf8(scalars) != value) return {};  // not UTF-8 text: cannot be encoded
    std::string encoded;
    for (const char32_t c : scalars) {
        const auto bytes = platform::utf8(c);
        if (keptInOpenLink(c)) {
            encoded += bytes;
            continue;
        }
        for (const unsigned char byte : bytes) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::optional<platform::TimePoint> modifiedAt(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return std::chrono::time_point_cast<platform::Clock::duration>(std::chrono::file_clock::to_sys(written));
}

std::vector<GoalNoteItem> itemsOf(const Json& raw) {
    std::vector<GoalNoteItem> items;
    if (!raw.is_array()) return items;
    for (const auto& entry : raw) {
        if (auto item = GoalNoteItem::fromDict(entry)) items.push_back(std::move(*item));
    }
    return items;
}

// Writes a note in one step. The temporary name stays short, so that a note whose own name is
// close to the file-name limit (a long title in a non-Latin script) can still be written.
// Returns the reason on failure.
std::optional<std::string> writeNote(const fs::path& path, const std::string& text) {
    const auto temporary = path.parent_path() / ("." + platform::hex(platform::randomBytes(8)) + ".note.tmp");
    errno = 0;
    if (!platform::writeNewFile(temporary, text)) return std::strerror(errno != 0 ? errno : EIO);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    return std::nullopt;
}

std::string line(const std::string& id, const std::string& event) { return "goal " + id + ": " + event; }

}  // namespace

// MARK: - The link

Json GoalNotesLink::dict() const { return Json{{"vault", vault}, {"folder", folder}, {"files", files}}; }

std::optional<GoalNotesLink> GoalNotesLink::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto vault = platform::stringMember(json, "vault");
    const auto folder = platform::stringMember(json, "folder");
    const auto files = json.find("files");
    if (!vault || !folder || files == json.end() || !files->is_object()) return std::nullopt;
    GoalNotesLink link{*vault, *folder, {}};
    for (const auto& [goal, file] : files->items()) {
        if (!file.is_string()) return std::nullopt;
        link.files[goal] = file.get<std::string>();
    }
    return link;
}

std::optional<std::string> GoalNotesLink::openURL(const std::string& goal) const {
    const auto found = files.find(goal);
    if (found == files.end()) return std::nullopt;
    return obsidianOpen({{"vault", vault}, {"file", folder.empty() ? found->second : folder + "/" + found->second}});
}

std::optional<std::string> GoalNotesLink::obsidianOpen(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string query;
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) query += '&';
        query += name + "=" + encodedForLink(value);
    }
    const auto text = "obsidian://open?" + query;
    // Names are copied as given; one that would break the address gives no link.
    const auto scalars = platform::scalars(text);
    if (std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
            return platform::isWhitespaceOrNewline(c) || platform::isControl(c) || c == U'#' || c == U'"' ||
                   c == U'<' || c == U'>';
        })) {
        return std::nullopt;
    }
    return text;
}

// MARK: - State

Json GoalNoteSync::State::toJson() const {
    Json json = Json::object();
    for (const auto& [goal, entry] : goals) {
        Json items = Json::array();
        for (const auto& item : entry.items) items.push_back(item.toJson());
        json[goal] = Json{{"file", entry.file}, {"items", items}};
    }
    return Json{{"goals", json}};
}

std::optional<GoalNoteSync::State> GoalNoteSync::State::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto goals = json.find("goals");
    if (goals == json.end() || !goals->is_object()) return std::nullopt;
    State state;
    for (const auto& [goal, raw] : goals->items()) {
        if (!raw.is_object()) return std::nullopt;
        const auto file = platform::stringMember(raw, "file");
        const auto items = raw.find("items");
        // The state names files inside the Goals folder only: a name that leads anywhere else
        // would let an altered state file point the sync at files that are no notes.
        if (!file || file->empty() || *file == "." || *file == ".." || platform::contains(*file, "/") ||
            platform::contains(*file, std::string_view("\0", 1)) || items == raw.end() || !items->is_array()) {
            return std::nullopt;
        }
        Entry entry{*file, {}};
        for (const auto& rawItem : *items) {
            auto item = GoalNoteItem::fromJson(rawItem);
            if (!item) return std::nullopt;
            entry.items.push_back(std::move(*item));
        }
        state.goals.emplace(goal, std::move(entry));
    }
    return state;
}

// MARK: - Folder, scan and files

GoalNoteSync::GoalNoteSync(fs::path contextDir_, fs::path stateURL_, double settle_)
    : contextDir(std::move(contextDir_)), stateURL(std::move(stateURL_)), settle(settle_) {}

std::optional<fs::path> GoalNoteSync::resolveContextDir(const std::map<std::string, std::string>& env,
                                                        const std::optional<std::string>& setting, const fs::path& home) {
    std::vector<std::string> candidates;
    if (const auto found = env.find(std::string(envKey)); found != env.end()) candidates.push_back(found->second);
    if (setting) candidates.push_back(*setting);
    fs::path chosen = home / std::string(defaultRelative);
    for (const auto& candidate : candidates) {
        const auto text = trimmedSpacesAndTabs(candidate);
        if (text.empty()) continue;
        chosen = expandedTilde(text, home);
        break;
    }
    if (!isDirectory(chosen)) return std::nullopt;
    return chosen;
}

fs::path GoalNoteSync::goalsDir() const { return contextDir / std::string(kGoalsFolder); }

GoalNoteSync::VaultFolder GoalNoteSync::link() const {
    const auto notes = contextDir.lexically_normal();
    fs::path current = notes;
    if (!current.empty() && current.filename().empty()) current = current.parent_path();  // a trailing "/"
    const auto start = current;
    std::optional<fs::path> vault;
    while (current.has_relative_path()) {
        if (entryExists(current / ".obsidian")) {
            vault = current;
            break;
        }
        current = current.parent_path();
    }
    if (!vault) vault = start.parent_path();
    const auto goals = (start / std::string(kGoalsFolder)).lexically_normal();
    const auto relative = goals.lexically_relative(*vault);
    std::string folder;
    for (const auto& part : relative) {
        if (!folder.empty()) folder += '/';
        folder += part.string();
    }
    return {vault->filename().string(), folder};
}

GoalNoteSync::Index GoalNoteSync::index(const std::map<std::string, std::string>& prefer) const {
    auto names = entryNames(goalsDir());
    std::vector<std::pair<std::u32string, std::string>> sorted;
    for (auto& name : names) sorted.emplace_back(platform::scalars(platform::nfc(name)), std::move(name));
    std::sort(sorted.begin(), sorted.end());

    Index index;
    for (const auto& [key, name] : sorted) {
        if (platform::startsWith(name, ".") && platform::endsWith(name, ".md.icloud")) {
            index.unready.push_back(name.substr(1, name.size() - 1 - std::string_view(".icloud").size()));
            requestDownload(goalsDir() / name);
            continue;
        }
        if (!platform::endsWith(name, ".md")) continue;
        const auto text = read(goalsDir() / name);
        if (!text) {
            index.unready.push_back(name);
            continue;
        }
        const auto goal = GoalNotes::frontmatterValue(*text, "goal");
        if (!goal || goal->empty()) continue;
        const auto chosen = index.files.find(*goal);
        if (chosen == index.files.end()) {
            index.files.emplace(*goal, name);
            continue;
        }
        const auto preferred = prefer.find(*goal);
        if (preferred != prefer.end() && preferred->second == name) {
            index.duplicates[*goal].push_back(chosen->second);
            chosen->second = name;
        } else {
            index.duplicates[*goal].push_back(name);
        }
    }
    return index;
}

std::optional<std::string> GoalNoteSync::read(const fs::path& note) {
    std::error_code error;
    if (!fs::is_regular_file(note, error)) return std::nullopt;
    auto text = platform::readFile(note);
    if (!text || platform::utf8(platform::scalars(*text)) != *text) return std::nullopt;
    return text;
}

std::string GoalNoteSync::day(platform::TimePoint date) {
    return BoardViews::dayKey(date, BoardCalendar::inZone(std::nullopt));
}

bool GoalNoteSync::unpublish(Json& root) {
    if (!root.is_object() || !root.contains("goalNotes")) return false;
    root.erase("goalNotes");
    return true;
}

GoalNoteSync::State GoalNoteSync::readState() const {
    const auto bytes = platform::readFile(stateURL);
    if (!bytes) return {};
    const auto json = platform::parseJson(*bytes);
    if (!json) return {};
    return State::fromJson(*json).value_or(State{});
}

std::optional<std::string> GoalNoteSync::encode(const State& state) {
    try {
        return platform::writeJson(state.toJson(), platform::JsonLayout::Compact);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GoalNoteSync::writeState(const std::string& bytes) const {
    const auto current = platform::readFile(stateURL);
    if (current && *current == bytes) return;
    std::error_code error;
    fs::create_directories(stateURL.parent_path(), error);
    try {
        // A state file that no longer reads is kept aside rather than lost under the new one.
        if (current && !current->empty()) {
            const auto json = platform::parseJson(*current);
            if (!json || !State::fromJson(*json)) {
                platform::keepDamagedAside(stateURL, platform::stampMillis(platform::Clock::now()));
            }
        }
        platform::writeFileAtomically(stateURL, bytes);
    } catch (const std::exception&) {
        // The next run writes again, because the bytes still differ.
    }
}

void GoalNoteSync::commit(const Report& report) const {
    if (report.pendingState) writeState(*report.pendingState);
}

// MARK: - The run

GoalNoteSync::Report GoalNoteSync::run(Json& root, platform::TimePoint now, const GoalNotes::IdMaker& newId,
                                       CommitState commitState, const Log& log) const {
    const auto say = [&](const std::string& text) {
        if (log) log(text);
    };
    Report report;
    if (!root.is_object()) return report;  // no board to sync with
    Json fleet = root.is_object() && root.contains("fleet") && root["fleet"].is_object() ? root["fleet"] : Json::object();
    Json roles = fleet.contains("roles") && fleet["roles"].is_array() ? fleet["roles"] : Json::array();

    const auto folder = goalsDir();
    if (!roles.empty() && !isDirectory(folder)) {
        std::error_code error;
        fs::create_directory(folder, error);
    }

    const auto oldState = readState();
    std::map<std::string, std::string> prefer;
    for (const auto& [goal, entry] : oldState.goals) prefer.emplace(goal, entry.file);
    const auto scan = index(prefer);
    std::set<std::string> unready;
    for (const auto& name : scan.unready) unready.insert(platform::lowercased(name));
    std::set<std::string> taken;
    for (const auto& name : entryNames(folder)) taken.insert(platform::lowercased(name));

    const auto today = day(now);
    const auto stamp = platform::stampMillis(now);
    State newState;
    std::map<std::string, std::string> fileMap;
    bool rolesChanged = false;

    for (auto& role : roles) {
        if (!role.is_object()) continue;
        const auto id = platform::stringMember(role, "id");
        if (!id || id->empty()) continue;
        const auto title = platform::stringMember(role, "name").value_or(*id);
        const auto oldEntry = oldState.goals.find(*id);

        std::optional<std::string> file;
        if (const auto found = scan.files.find(*id); found != scan.files.end()) {
            file = found->second;
        } else if (oldEntry != oldState.goals.end() && entryExists(folder / oldEntry->second.file)) {
            // A recorded note that names no goal (its front matter stripped) still belongs here.
            const auto text = read(folder / oldEntry->second.file);
            const auto goal = text ? GoalNotes::frontmatterValue(*text, "goal") : std::nullopt;
            if (!goal || goal->empty()) file = oldEntry->second.file;
        }

        const auto leave = [&](const std::optional<std::string>& message) {
            if (oldEntry != oldState.goals.end()) newState.goals.insert(*oldEntry);
            const auto name = file ? file : (oldEntry != oldState.goals.end() ? std::optional(oldEntry->second.file)
                                                                              : std::nullopt);
            if (name && entryExists(folder / *name)) fileMap[*id] = *name;
            report.skipped.push_back(*id);
            if (message) say(line(*id, *message + "; left as it is"));
        };

        if (!file && !unready.empty()) {
            leave("a note in the folder can't be read yet");
            continue;
        }
        if (file && unready.count(platform::lowercased(*file)) > 0) {
            leave("its note can't be read yet");
            continue;
        }
        if (file) {
            if (const auto others = scan.duplicates.find(*id); others != scan.duplicates.end() && !others->second.empty()) {
                std::string names;
                for (const auto& name : others->second) names += (names.empty() ? "" : ", ") + name;
                say(line(*id, std::to_string(others->second.size()) + " other note(s) name this goal (" + names +
                                  "); only " + *file + " is synced"));
            }
        } else {
            const auto base = GoalNotes::fileName(title);
            const auto stem = base.substr(0, base.size() - 3);
            for (int n = 1;; ++n) {
                const auto candidate = n == 1 ? stem + ".md" : stem + " " + std::to_string(n) + ".md";
                if (taken.count(platform::lowercased(candidate)) == 0) {
                    file = candidate;
                    break;
                }
            }
        }
        taken.insert(platform::lowercased(*file));
        const auto path = folder / *file;

        std::optional<std::string> existing;
        std::optional<GoalNotes::Parsed> parsed;
        if (entryExists(path)) {
            existing = read(path);
            if (!existing) {
                leave("its note can't be read yet");
                continue;
            }
            if (settle > 0) {
                if (const auto modified = modifiedAt(path)) {
                    const double age = platform::secondsBetween(*modified, now);
                    if (age < settle && age > -60) {
                        leave(std::nullopt);
                        report.deferred = true;
                        continue;
                    }
                }
            }
            parsed = GoalNotes::parse(*existing);
        }

        const auto& rawContext = role.contains("context") ? role["context"] : Json();
        const auto boardItems = itemsOf(rawContext);
        auto noteItems = parsed && parsed->hasContext ? parsed->items : boardItems;
        const std::optional<std::vector<GoalNoteItem>> base =
            oldEntry != oldState.goals.end() ? std::optional(oldEntry->second.items) : std::nullopt;

        // A line edited past the limits is not a deletion: the earlier version stands in for it.
        for (const auto& held : parsed ? parsed->heldIds : std::vector<std::string>{}) {
            const auto carries = [&](const std::vector<GoalNoteItem>& items) {
                return std::find_if(items.begin(), items.end(), [&](const GoalNoteItem& item) { return item.id == held; });
            };
            if (carries(noteItems) != noteItems.end()) continue;
            std::optional<GoalNoteItem> earlier;
            if (base && carries(*base) != base->end()) {
                earlier = *carries(*base);
            } else if (carries(boardItems) != boardItems.end()) {
                earlier = *carries(boardItems);
            }
            if (!earlier) continue;
            noteItems.push_back(*earlier);
            say(line(*id, "the edit to " + held + " is over the limits (text 200, url 300); the board keeps the earlier text"));
        }

        const auto merged = GoalNotes::merge(base, boardItems, noteItems, newId);
        if (!merged.overflow.empty()) {
            report.overflow += static_cast<int>(merged.overflow.size());
            say(line(*id, std::to_string(merged.overflow.size()) + " context line(s) over the 20-item limit stay in the note"));
        }

        if (merged.items != boardItems) {
            Json context = Json::array();
            for (const auto& item : merged.items) {
                const Json* kept = nullptr;
                if (rawContext.is_array()) {
                    for (const auto& raw : rawContext) {
                        const auto read = GoalNoteItem::fromDict(raw);
                        if (!read || read->id != item.id) continue;
                        if (*read == item) kept = &raw;
                        break;
                    }
                }
                context.push_back(kept ? *kept : item.dict());
            }
            role["context"] = std::move(context);
            role["updatedAt"] = stamp;
            rolesChanged = true;
        }

        std::string date = today;
        if (parsed && parsed->items == merged.items && parsed->hasContext) {
            if (const auto fecha = GoalNotes::frontmatterValue(*existing, "fecha")) date = *fecha;
        }
        std::vector<std::string> extra;
        for (const auto& item : merged.overflow) extra.push_back(GoalNotes::overflowLine(item));
        if (parsed) extra.insert(extra.end(), parsed->extra.begin(), parsed->extra.end());
        const auto rendered = GoalNotes::render(existing, *id, title, merged.items, extra, date);

        if (!existing || rendered != *existing) {
            if (const auto failure = writeNote(path, rendered); !failure) {
                report.notesWritten.push_back(*file);
            } else {
                say(line(*id, "could not write its note (" + *failure + ")"));
                // The note still holds its older text; merging it against the new items next
                // time would read the board's changes as the person's deletions.
                if (oldEntry != oldState.goals.end()) newState.goals.insert(*oldEntry);
                if (entryExists(path)) fileMap[*id] = *file;
                continue;
            }
        }
        newState.goals[*id] = Entry{*file, merged.items};
        fileMap[*id] = *file;
    }

    if (rolesChanged) {
        fleet["roles"] = roles;
        fleet["updatedAt"] = stamp;
        root["fleet"] = fleet;
        report.boardChanged = true;
    }

    const auto place = link();
    const GoalNotesLink newLink{place.vault, place.folder, fileMap};
    const auto current = root.is_object() && root.contains("goalNotes") ? GoalNotesLink::fromJson(root["goalNotes"])
                                                                        : std::nullopt;
    if (!current || *current != newLink) {
        root["goalNotes"] = newLink.dict();
        report.boardChanged = true;
    }

    report.pendingState = encode(newState);
    report.files = fileMap;
    if (commitState == CommitState::Yes) commit(report);
    return report;
}

}  // namespace OstrelCore
