// The corpus manifest reader the real-file tests share, on small manifests written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corpus.h"
#include "golden.h"

using namespace swftest;

namespace {

// A fresh folder in the test output folder holding a MANIFEST.tsv of the given text (and one
// movie file, a.swf, of three bytes).
std::string manifestFolder(const std::string &name, const std::string &text) {
    std::string dir = testOutputDir() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/MANIFEST.tsv", std::ios::binary) << text;
    std::ofstream(dir + "/a.swf", std::ios::binary) << "FWS";
    return dir;
}

}  // namespace

TEST(CorpusManifest, RowsAreReadByColumnName) {
    // Columns in another order than the real manifest's, CRLF line ends, a short last row.
    std::string dir = manifestFolder("manifest_rows",
                                     "sig\tcorpus_path\tversion\ttag_counts\r\n"
                                     "FWS\ta.swf\t5\t0:20,1:20,26:10\r\n"
                                     "CWS\tb.swf\t-\t-\r\n"
                                     "FWS\tc.swf\r\n");
    Corpus corpus;
    std::string why;
    ASSERT_TRUE(readCorpusIn(dir, &corpus, &why));
    EXPECT_TRUE(corpus.hasColumn("tag_counts"));  // no CR left on the last name
    EXPECT_FALSE(corpus.hasColumn("frame_rate"));
    ASSERT_EQ(corpus.entries.size(), 3u);

    const CorpusEntry &a = corpus.entries[0];
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.name, "a.swf");
    EXPECT_EQ(a.path, dir + "/a.swf");
    EXPECT_EQ(a.signature(), "FWS");
    EXPECT_EQ(a.number("version"), 5);
    EXPECT_EQ(a.field("frame_rate"), "");
    EXPECT_EQ(a.tagCounts(), (std::map<int, int64_t>{{0, 20}, {1, 20}, {26, 10}}));
    EXPECT_TRUE(a.hasTag(26));
    EXPECT_FALSE(a.hasTag(2));  // no prefix match: "26" is not "2"
    Bytes bytes;
    EXPECT_TRUE(a.readBytes(&bytes));
    EXPECT_EQ(bytes, (Bytes{'F', 'W', 'S'}));

    const CorpusEntry &b = corpus.entries[1];
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(b.signature(), "CWS");
    EXPECT_EQ(b.number("version"), -1);  // "-" is no number
    EXPECT_TRUE(b.tagCounts().empty());
    EXPECT_FALSE(b.readBytes(&bytes));  // listed but not there
    EXPECT_TRUE(bytes.empty());

    const CorpusEntry &c = corpus.entries[2];
    EXPECT_FALSE(c.complete);
    EXPECT_EQ(c.name, "c.swf");
    EXPECT_EQ(c.field("version"), "");
}

TEST(CorpusManifest, AbsentOrEmptyManifestGivesTheReason) {
    std::string dir = testOutputDir() + "/manifest_absent";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Corpus corpus;
    std::string why;
    EXPECT_FALSE(readCorpusIn(dir, &corpus, &why));
    EXPECT_EQ(why, "no MANIFEST.tsv in " + dir);

    why.clear();
    EXPECT_FALSE(readCorpusIn(manifestFolder("manifest_empty", ""), &corpus, &why));
    EXPECT_NE(why, "");
}

TEST(CorpusManifest, FieldsAndTagListsSplit) {
    EXPECT_EQ(splitTabs(""), (std::vector<std::string>{""}));
    EXPECT_EQ(splitTabs("a\t\tb\t"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_TRUE(parseTagCounts("").empty());
    EXPECT_TRUE(parseTagCounts("-").empty());
    EXPECT_EQ(parseTagCounts("39:19,59:1"), (std::map<int, int64_t>{{39, 19}, {59, 1}}));
}
