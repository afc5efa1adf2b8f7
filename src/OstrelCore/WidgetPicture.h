#pragma once
// Where a picture that a widget card names by file path can be shown from: the file itself when
// it is on this computer, a thumbnail or cache entry the caller keeps, or a copy fetched on
// demand. Every check and every fetch is handed in, so nothing here touches the disk or the
// network on its own; `confinedExists` is the check callers use for paths that come from the
// board, which may point only into the support folder's attachment and download folders.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct WidgetPicture {
    using URL = std::filesystem::path;  // a local file

    struct Phase {
        enum class Kind { ready, failed, unavailable };
        Kind kind = Kind::unavailable;
        std::optional<URL> url;  // set exactly for ready

        static Phase ready(URL url) { return {Kind::ready, std::move(url)}; }
        static Phase failed() { return {Kind::failed, std::nullopt}; }
        static Phase unavailable() { return {Kind::unavailable, std::nullopt}; }
        bool operator==(const Phase&) const = default;
    };

    using FileExists = std::function<bool(const std::string& path)>;
    using CacheLookup = std::function<std::optional<URL>(const std::string& path)>;
    // Gives the local copy of the picture, or throws when it cannot be had.
    using Fetch = std::function<URL(const std::string& path)>;

    // The path itself when `fileExists` holds for it (asked once), else the thumbnail, else what
    // `cached` gives (asked only then). Nothing without a path, and then neither check is asked.
    static std::optional<URL> local(const std::optional<std::string>& path, const FileExists& fileExists,
                                    const std::optional<URL>& thumb, const CacheLookup& cached);

    // Ready with the local copy when there is one; otherwise, with a path and a client that
    // fetches missing pictures, the outcome of one fetch (a thrown error is failed and not kept);
    // otherwise unavailable. Runs on the caller's thread and blocks only for the fetch; a caller
    // that must not wait runs it on a worker. Remembers nothing between calls.
    static Phase resolve(const std::optional<std::string>& path, const std::optional<URL>& local,
                         bool fetchesOnDemand, const Fetch& fetch);

    // A check for `local`: true only for an absolute path that names a regular file and that
    // resolves, links followed, inside one of `folders` (the support folder's attachment and
    // download folders). A path the board names is never trusted beyond them.
    static FileExists confinedExists(std::vector<std::filesystem::path> folders);
};

}  // namespace OstrelCore
