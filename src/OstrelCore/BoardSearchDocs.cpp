#include "OstrelCore/Board.h"
#include "OstrelCore/BoardSearch.h"

namespace OstrelCore {

namespace {

// A decoded topic's thread often already holds its note, detail and reply as messages, so the
// same text can stand in two fields; the index keeps one unit of equal texts.
SearchDoc document(const BoardItem& item, const BoardSection& section) {
    using Kind = SearchDoc::Kind;
    SearchDoc doc;
    doc.id = item.id;
    doc.fields.emplace_back(Kind::title, item.text);
    if (item.project) doc.fields.emplace_back(Kind::project, *item.project);
    doc.fields.emplace_back(Kind::section, section.displayTitle());
    if (item.note) doc.fields.emplace_back(Kind::note, *item.note);
    if (item.detail) doc.fields.emplace_back(Kind::note, *item.detail);
    if (item.bullets)
        for (const std::string& bullet : *item.bullets) doc.fields.emplace_back(Kind::bullet, bullet);
    if (!item.thread.empty()) {
        // Only the owner's own words count as his; a second person's count as Claude's side.
        for (const BoardMessage& message : item.thread)
            doc.fields.emplace_back(message.from == "velmo" ? Kind::his : Kind::claude, message.text);
    } else if (item.reply) {
        doc.fields.emplace_back(Kind::his, *item.reply);
    }
    doc.date = item.lastWorkedAt();
    doc.open = item.status != "done";
    return doc;
}

}  // namespace

std::vector<SearchDoc> BoardSearch::docs(const Board& board) {
    std::vector<SearchDoc> out;
    for (const BoardSection& section : board.sections)
        for (const BoardItem& item : section.items) out.push_back(document(item, section));
    return out;
}

}  // namespace OstrelCore
