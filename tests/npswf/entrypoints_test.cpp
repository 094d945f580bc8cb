// What a browser sees of libnpswf.so before any instance: resources, MIME queries, the module
// hook and the exchange of function tables.
#include <gtest/gtest.h>

#include <cstring>

#include "browserhost.h"

using namespace swftest;

// Runs on a bare host: start() is never called, so whatever answers here needs neither function
// table nor an instance.
TEST(NpswfLibrary, ResourcesAreReadableBeforeAnyInstance) {
    BrowserHost host;
    ASSERT_TRUE(host.loaded());
    // Lengths are given explicitly because a plain literal would stop at the first NUL. "swf" with
    // length 4 therefore includes its terminator, and the MIME type's 29 characters become 30
    // bytes.
    struct Case {
        ULONG id;
        std::string bytes;  // empty: any NUL-terminated text
    } cases[] = {{1, std::string("\1\0\0\0\0\0\1\0", 8)},
                 {2, std::string("application/x-shockwave-flash", 30)},
                 {3, ""},
                 {4, std::string("swf", 4)},
                 {5, ""},
                 {6, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ULONG size = 0;
        void *data = nullptr;
        ASSERT_EQ(DosQueryResourceSize(host.module, RT_RCDATA, c.id, &size), NO_ERROR);
        ASSERT_EQ(DosGetResource(host.module, RT_RCDATA, c.id, &data), NO_ERROR);
        std::string got(static_cast<const char *>(data), size);
        if (!c.bytes.empty()) {
            EXPECT_EQ(got, c.bytes);
        } else {
            // More than one byte means there is text before the terminator. The first NUL must
            // also be the last byte, so the size counts the terminator and nothing follows it.
            ASSERT_GT(size, 1u);
            EXPECT_EQ(got.find('\0'), size - 1);
        }
    }
    // One past the last id in the table above.
    void *none = nullptr;
    EXPECT_EQ(DosGetResource(host.module, RT_RCDATA, 7, &none), ERROR_INVALID_PARAMETER);

    // The Unix queries answer from the same texts.
    void *description = nullptr, *name = nullptr;
    // The results go unchecked because the loop has already asserted that ids 5 and 6 load and end
    // in a NUL, which the casts to C strings below rely on.
    DosGetResource(host.module, RT_RCDATA, 5, &description);
    DosGetResource(host.module, RT_RCDATA, 6, &name);
    EXPECT_EQ(
        std::string(host.mimeDescription()),
        std::string("application/x-shockwave-flash:swf:") + static_cast<const char *>(description));
    const char *text = nullptr;
    EXPECT_EQ(host.getValue(nullptr, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, static_cast<const char *>(name));
    EXPECT_EQ(host.getValue(nullptr, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, static_cast<const char *>(description));
    EXPECT_EQ(host.getValue(nullptr, NPPVpluginWindowBool, &text), NPERR_INVALID_PARAM);
    // Has to stay after all the queries, since it covers every call made above.
    EXPECT_EQ(host.trace(), "");  // nothing of this is traced
}

TEST(NpswfLibrary, ModuleHookAnswersOneForEveryFlag) {
    BrowserHost host;
    ASSERT_TRUE(host.initTerm);
    // 0 and 1 are what OS/2 passes to a module's init/term routine; 7 stands for any other value.
    for (unsigned long flag : {0ul, 1ul, 7ul}) EXPECT_EQ(host.initTerm(host.module, flag), 1ul);
}

TEST(NpswfLibrary, EntryPointsFillTheirSlotsOnly) {
    BrowserHost host;
    NPPluginFuncs table{};
    // Fills every slot with a non-null pattern, so a slot left alone can be told from one set to
    // null. Size and version are overwritten by this too and must be set afterwards.
    std::memset(&table, 0x5A, sizeof table);
    table.size = sizeof table;
    table.version = 0;
    auto sentinel = table.event;
    ASSERT_EQ(host.getEntryPoints(&table), NPERR_NO_ERROR);
    EXPECT_EQ(table.size, sizeof table);
    // The table went in with version 0, so the 11 was written by the call.
    EXPECT_EQ(table.version, 11);
    EXPECT_EQ(table.event, sentinel);
    EXPECT_EQ(reinterpret_cast<void *>(table.urlnotify), reinterpret_cast<void *>(sentinel));
    for (void *slot : {(void *)table.newp, (void *)table.destroy, (void *)table.setwindow,
                       (void *)table.newstream, (void *)table.destroystream, (void *)table.asfile,
                       (void *)table.writeready, (void *)table.write, (void *)table.print}) {
        EXPECT_NE(slot, nullptr);
        EXPECT_NE(slot, reinterpret_cast<void *>(sentinel));
    }
    EXPECT_EQ(host.getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    // A table too short for the slots is refused, not written past its end.
    NPPluginFuncs shorter{};
    // The size ends just where the print slot begins, one slot too few for the nine checked above.
    shorter.size = offsetof(NPPluginFuncs, print);
    EXPECT_EQ(host.getEntryPoints(&shorter), NPERR_INVALID_FUNCTABLE_ERROR);
    // Still null, so the refusal came before the first slot was filled.
    EXPECT_EQ(shorter.newp, nullptr);
}

// Version 0.11 and the 88 bytes of the table are accepted; a major version above 0 is refused but
// the table stays stored; a shorter table is refused.
TEST(NpswfLibrary, BrowserTableVersionAndSize) {
    struct Case {
        uint16_t version;
        uint16_t size;
        NPError result;
        // Kept apart from result because the two differ for 0x0100: initialize reports an error,
        // yet an instance can still be made.
        bool usable;  // instances can be made through the table afterwards
    } cases[] = {{0x000B, 88, NPERR_NO_ERROR, true},
                 {0x000B, sizeof(NPNetscapeFuncs), NPERR_NO_ERROR, true},
                 {0x0100, sizeof(NPNetscapeFuncs), NPERR_INCOMPATIBLE_VERSION_ERROR, true},
                 {0x000B, 80, NPERR_INVALID_FUNCTABLE_ERROR, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.size);
        BrowserHost host;
        // The steps of start() are done by hand, because start() would offer the browser table at
        // full size only.
        ASSERT_EQ(host.getEntryPoints(&host.pluginFuncs), NPERR_NO_ERROR);
        host.browserFuncs.version = c.version;
        host.browserFuncs.size = c.size;
        EXPECT_EQ(host.initialize(&host.browserFuncs), c.result);
        // Read before newInstance, which adds its own "New" line to the trace.
        EXPECT_EQ(host.trace(), c.result == NPERR_NO_ERROR ? "initialize\n" : "");
        NPP np = host.newInstance();
        EXPECT_EQ(np != nullptr, c.usable);
        if (np) host.destroy(np);
    }
    // A fresh host that never had a table accepted: shutdown still succeeds, and the refused null
    // table leaves no line in the trace.
    BrowserHost host;
    EXPECT_EQ(host.initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(host.shutdown(), NPERR_NO_ERROR);
    EXPECT_EQ(host.trace(), "shutdown\n");
}
