// What one board write costs on a large board, against the floor that the JSON library sets.
//
// BoardStoreUpdate is one locked read-modify-write of a 5 MB board.json through the board
// file store: read and parse, change one message, pretty write, atomic replace, history
// snapshot and pruning. ParseAndPrettyWrite is the JSON library alone on the same bytes. The
// store's own work (locking, files, the history) should add at most half of the library's
// time; the program prints the ratio after the table.
//
// The board goes to the folder named by BOARD_BENCH_DIR (board-write.sh passes one on the build
// disk, since the cost of flushing to disk belongs to the figure), else to a new folder in the
// system's temporary folder. The folder is removed at the end.
//
// Board search on the same board is measured too: building the index and answering a query.
#include "OstrelCore/Board.h"
#include "OstrelCore/BoardFile.h"
#include "OstrelCore/BoardSearch.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using OstrelCore::BoardFile;
using OstrelCore::BoardSearch;
using platform::Json;

constexpr std::size_t boardBytes = 5u * 1024u * 1024u;

// A fixed pseudo-random sequence, so every run measures the same board.
class Sequence {
public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_ = 0x5eed;
};

const char* const vocabulary[] = {
    "factura", "reunión", "correo", "pago", "cliente", "invoice", "meeting", "deploy", "review", "the",
    "la", "de", "contrato", "seguro", "llamada", "página", "search", "password", "nota", "cita",
    "banco", "mañana", "today", "send", "answer", "fix", "bug", "test", "release", "paciente",
    "reclamo", "impuestos", "abogado", "diseño", "usuario", "dominio", "precio", "copia", "audio", "expediente",
};

std::string sentence(Sequence& random, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i > 0) out += ' ';
        out += vocabulary[random.below(std::size(vocabulary))];
    }
    out += '.';
    return out;
}

std::string stamp(int minute) {
    const auto time = platform::addSeconds(platform::parseStamp("2025-01-01T00:00:00Z").value(), minute * 60.0);
    return platform::stampSeconds(time);
}

Json message(Sequence& random, int topic, int index) {
    return Json{
        {"id", "m-" + std::to_string(topic) + "-" + std::to_string(index)},
        {"from", index % 2 == 0 ? "velmo" : "claude"},
        {"text", sentence(random, 10 + static_cast<int>(random.below(40)))},
        {"at", stamp(topic * 50 + index)},
    };
}

Json topic(Sequence& random, int number) {
    Json item{
        {"id", "t-" + std::to_string(number)},
        {"text", sentence(random, 6)},
        {"status", number % 5 == 0 ? "done" : "open"},
        {"owner", "velmo"},
        {"note", sentence(random, 20)},
        {"bullets", Json::array({sentence(random, 8), sentence(random, 8)})},
        {"updatedAt", stamp(number * 50)},
    };
    Json thread = Json::array();
    const int messages = 4 + static_cast<int>(random.below(12));
    for (int i = 0; i < messages; ++i) thread.push_back(message(random, number, i));
    item["thread"] = std::move(thread);
    return item;
}

// A board of about 5 MB written pretty: sections of topics with notes, points and threads.
Json makeBoard() {
    Sequence random;
    Json sections = Json::array();
    std::size_t size = 0;
    int number = 0;
    while (size < boardBytes) {
        Json items = Json::array();
        for (int i = 0; i < 40; ++i) items.push_back(topic(random, number++));
        size += platform::writeJson(items).size();
        const std::string index = std::to_string(sections.size());
        sections.push_back(Json{{"id", "s-" + index}, {"title", "Section " + index}, {"items", std::move(items)}});
    }
    return Json{{"title", "Pending"}, {"schemaVersion", 3}, {"updatedAt", stamp(0)}, {"sections", std::move(sections)}};
}

const std::string& boardText() {
    static const std::string text = platform::writeJson(makeBoard());
    return text;
}

fs::path makeFolder() {
    if (const char* named = std::getenv("BOARD_BENCH_DIR"); named != nullptr && *named != '\0') {
        fs::create_directories(named);
        std::string pattern = (fs::path(named) / "board.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the board folder");
        return pattern;
    }
    std::string pattern = (fs::temp_directory_path() / "board-bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the board folder");
    return pattern;
}

void ParseAndPrettyWrite(benchmark::State& state) {
    const std::string& text = boardText();
    for (auto _ : state) {
        // The library's own parse and dump, as any program that uses it would call them.
        Json root = Json::parse(text);
        std::string written = root.dump(2);
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BoardStoreUpdate(benchmark::State& state) {
    const std::string& text = boardText();
    const fs::path folder = makeFolder();
    BoardFile::atomicWrite(text, folder / "board.json");
    BoardFile store(folder);
    platform::TimePoint now = platform::parseStamp("2025-06-01T00:00:00Z").value();
    int change = 0;
    for (auto _ : state) {
        now += std::chrono::seconds(1);
        ++change;
        store.update(now, BoardFile::Mutator([&](Json root) -> std::optional<Json> {
            Json& thread = root["sections"][0]["items"][0]["thread"];
            thread.back()["text"] = "Changed " + std::to_string(change);
            return root;
        }));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

const std::vector<OstrelCore::SearchDoc>& boardDocs() {
    static const std::vector<OstrelCore::SearchDoc> docs =
        BoardSearch::docs(OstrelCore::Board::fromText(boardText()).value());
    return docs;
}

void SearchIndexBuild(benchmark::State& state) {
    const auto& docs = boardDocs();
    for (auto _ : state) {
        BoardSearch index(docs);
        benchmark::DoNotOptimize(&index);
    }
}

void SearchQuery(benchmark::State& state) {
    const BoardSearch index(boardDocs());
    const platform::TimePoint now = platform::parseStamp("2025-06-01T00:00:00Z").value();
    for (auto _ : state) {
        auto hits = index.search("pago del cliente fac", 8, now);
        benchmark::DoNotOptimize(hits.data());
    }
}

BENCHMARK(ParseAndPrettyWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoardStoreUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchIndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console table, plus the real time of each benchmark (the median when repeated) for the
// ratio printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Iteration && aggregated_.count(name) != 0) continue;
            if (run.run_type == Run::RT_Aggregate) aggregated_[name] = true;
            millis[name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> millis;

private:
    std::map<std::string, bool> aggregated_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::cout << "board: " << boardText().size() << " bytes\n";
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto store = reporter.millis.find("BoardStoreUpdate");
    const auto floor = reporter.millis.find("ParseAndPrettyWrite");
    if (store != reporter.millis.end() && floor != reporter.millis.end() && floor->second > 0) {
        const double ratio = store->second / floor->second;
        std::printf("whole write %.1f ms, parse + pretty write %.1f ms: ratio %.2f (target <= 1.5)\n", store->second,
                    floor->second, ratio);
    }
    return 0;
}
