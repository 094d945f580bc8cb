/*
 * Turns a tab-separated manifest into rows keyed by the header's column names and answers typed
 * questions about a row. readCorpus finds the folder and passes it to readCorpusIn, which splits
 * the header first and then turns each further line into a CorpusEntry. The number, signature and
 * tag queries all go through field(), and parsed forms are worked out again on each call, since a
 * row keeps just its raw text.
 */
#include "corpus.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "golden.h"

namespace swftest {

namespace {

// Static, so that field() can return a reference for a missing column without it dangling.
const std::string &empty() {
    static const std::string none;
    return none;
}

}  // namespace

const std::string &CorpusEntry::field(const std::string &column) const {
    auto it = fields.find(column);
    return it == fields.end() ? empty() : it->second;
}

int64_t CorpusEntry::number(const std::string &column) const {
    const std::string &s = field(column);
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12a" leaves end on the a and gives
    // -1. An empty field needs its own test because there end already sits on the terminator.
    return s.empty() || *end ? -1 : v;
}

const std::string &CorpusEntry::signature() const {
    return field("sig");
}

std::map<int, int64_t> CorpusEntry::tagCounts() const {
    return parseTagCounts(field("tag_counts"));
}

bool CorpusEntry::hasTag(int code) const {
    return tagCounts().count(code) != 0;
}

bool CorpusEntry::readBytes(Bytes *bytes) const {
    std::ifstream in(path, std::ios::binary);
    const bool opened = static_cast<bool>(in);
    // A stream that failed to open yields no characters, so bytes is emptied in that case too.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return opened;
}

bool Corpus::hasColumn(const std::string &column) const {
    for (const std::string &c : columns) {
        if (c == column) return true;
    }
    return false;
}

bool readCorpus(Corpus *corpus, std::string *why) {
    std::string dir = corpusDir(why);
    if (dir.empty()) return false;
    return readCorpusIn(dir, corpus, why);
}

bool readCorpusIn(const std::string &dir, Corpus *corpus, std::string *why) {
    *corpus = Corpus{};
    corpus->dir = dir;
    std::ifstream in(dir + "/MANIFEST.tsv");
    std::string line;
    if (!in || !std::getline(in, line)) {
        if (why) *why = "no MANIFEST.tsv in " + dir;
        return false;
    }
    // The manifest may come with CRLF line ends; the CR is no part of the last field.
    auto chomp = [](std::string &s) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
    };
    chomp(line);
    corpus->columns = splitTabs(line);
    while (std::getline(in, line)) {
        chomp(line);
        std::vector<std::string> f = splitTabs(line);
        CorpusEntry e;
        // A short row is still kept, and its absent columns read as "". Fields beyond the header's
        // columns are dropped by the loop bound.
        e.complete = f.size() >= corpus->columns.size();
        for (size_t i = 0; i < f.size() && i < corpus->columns.size(); ++i)
            e.fields.emplace(corpus->columns[i], f[i]);  // the first of two same-named wins
        e.name = e.field("corpus_path");
        e.path = dir + "/" + e.name;
        corpus->entries.push_back(std::move(e));
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == '\t')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

std::map<int, int64_t> parseTagCounts(const std::string &list) {
    std::map<int, int64_t> counts;
    if (list == "-") return counts;
    size_t at = 0;
    while (at < list.size()) {
        size_t comma = list.find(',', at);
        std::string pair = list.substr(at, comma == std::string::npos ? comma : comma - at);
        size_t colon = pair.find(':');
        // A piece without a colon is skipped. Repeated codes add up: "9:1,9:2" gives 3 under 9, as
        // atoi stops at the colon.
        if (colon != std::string::npos)
            counts[std::atoi(pair.c_str())] += std::atoll(pair.c_str() + colon + 1);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return counts;
}

}  // namespace swftest
