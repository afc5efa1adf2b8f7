#pragma once
// Reading the JSON record files of the approval system, and starting a rewrite of one
// without losing what a damaged file held.
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Time.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore::RecordFile {

// Whether anything (a file, a folder, a dangling link) stands at the path.
bool isPresent(const std::filesystem::path& path);

// The records of a JSON array's text, or absent when it is not an array or holds one element
// that does not decode.
template <class Record>
std::optional<std::vector<Record>> decodeList(std::string_view text) {
    const auto json = platform::parseJson(text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<Record> records;
    for (const auto& element : *json) {
        auto record = Record::fromJson(element);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

// A whole array of records, or absent when the file is missing, unreadable, not an array or
// holds one element that does not decode.
template <class Record>
std::optional<std::vector<Record>> readList(const std::filesystem::path& path) {
    const auto text = platform::readFile(path);
    if (!text) return std::nullopt;
    return decodeList<Record>(*text);
}

// One record, or absent when the file is missing, unreadable or does not decode.
template <class Record>
std::optional<Record> readOne(const std::filesystem::path& path) {
    const auto text = platform::readFile(path);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json) return std::nullopt;
    return Record::fromJson(*json);
}

// Moves a damaged file aside as "<name>.damaged-<stamp>" and logs it; throws
// platform::FileError when it cannot be moved.
void keepAside(const std::filesystem::path& path, platform::TimePoint now);

// The records a rewrite starts from. Readers take a damaged file for an empty one, but a
// rewrite would then replace what it held with less, so a file that is present and does not
// read is first kept aside; when that fails this throws platform::FileError and the caller
// writes nothing.
template <class Record>
std::vector<Record> listForRewrite(const std::filesystem::path& path, platform::TimePoint now) {
    if (!isPresent(path)) return {};
    if (auto records = readList<Record>(path)) return std::move(*records);
    keepAside(path, now);
    return {};
}

}  // namespace ApprovalCore::RecordFile
