#include "OstrelCore/WidgetPicture.h"

#include <algorithm>
#include <system_error>

namespace OstrelCore {

namespace fs = std::filesystem;

std::optional<WidgetPicture::URL> WidgetPicture::local(const std::optional<std::string>& path,
                                                       const FileExists& fileExists, const std::optional<URL>& thumb,
                                                       const CacheLookup& cached) {
    if (!path) return std::nullopt;
    if (fileExists && fileExists(*path)) return URL(*path);
    if (thumb) return thumb;
    return cached ? cached(*path) : std::nullopt;
}

WidgetPicture::Phase WidgetPicture::resolve(const std::optional<std::string>& path, const std::optional<URL>& local,
                                            bool fetchesOnDemand, const Fetch& fetch) {
    if (local) return Phase::ready(*local);
    if (!path || !fetchesOnDemand || !fetch) return Phase::unavailable();
    try {
        return Phase::ready(fetch(*path));
    } catch (...) {
        // Why the fetch failed is not the card's business; the next showing tries again.
        return Phase::failed();
    }
}

WidgetPicture::FileExists WidgetPicture::confinedExists(std::vector<fs::path> folders) {
    return [folders = std::move(folders)](const std::string& text) {
        const fs::path path(text);
        if (text.empty() || !path.is_absolute()) return false;
        std::error_code error;
        const fs::path resolved = fs::canonical(path, error);
        if (error || !fs::is_regular_file(resolved, error) || error) return false;
        return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
            std::error_code folderError;
            const fs::path root = fs::canonical(folder, folderError);
            if (folderError) return false;
            const auto [rootEnd, inside] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
            return rootEnd == root.end() && inside != resolved.end();
        });
    };
}

}  // namespace OstrelCore
