// The real-file corpus: its folder, the rows of its MANIFEST.tsv by column name, and the files'
// bytes. Tests that walk the corpus read it through here instead of parsing the manifest
// themselves.
#ifndef SWF_TESTS_CORPUS_H
#define SWF_TESTS_CORPUS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "swfwriter.h"

namespace swftest {

// One row of the manifest.
struct CorpusEntry {
    std::string name;  // the corpus_path column: the file's path inside the corpus folder
    std::string path;  // the file's full path
    std::map<std::string, std::string> fields;  // the raw fields by column name
    bool complete = false;  // the row has a field for every column of the header

    // The field of that column, or "" when the row has none.
    const std::string &field(const std::string &column) const;
    // The field as a whole decimal number, or -1 when it is empty or not one.
    int64_t number(const std::string &column) const;
    // The sig column: "FWS", "CWS", or whatever else the file starts with.
    const std::string &signature() const;
    // The tag_counts column ("code:count" pairs separated by commas; "-" for none) by tag code.
    std::map<int, int64_t> tagCounts() const;
    bool hasTag(int code) const;
    // Reads the whole file into bytes; false when it cannot be opened.
    bool readBytes(Bytes *bytes) const;
};

struct Corpus {
    std::string dir;
    std::vector<std::string> columns;  // the header's column names, in order
    std::vector<CorpusEntry> entries;  // every row, complete or not, in manifest order

    bool hasColumn(const std::string &column) const;
};

// Reads the manifest of the corpus folder (corpusDir()); false, with the reason to skip in why,
// when the folder or its MANIFEST.tsv is absent.
bool readCorpus(Corpus *corpus, std::string *why);
// The same for a given folder.
bool readCorpusIn(const std::string &dir, Corpus *corpus, std::string *why);

// The fields of one tab-separated line; an empty line is one empty field.
std::vector<std::string> splitTabs(const std::string &line);
// A "code:count,code:count" list by code; "-" or "" is none.
std::map<int, int64_t> parseTagCounts(const std::string &list);

}  // namespace swftest

#endif
