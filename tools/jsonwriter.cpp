/*
 * Writes JSON text straight to a stdio stream, using a stack of flags, one per open container, to
 * place commas. Keys, values and opening brackets go through separate before they write. Calls
 * must balance: an end call needs its matching begin, and in an object a key comes before each
 * value.
 */
#include "jsonwriter.h"

#include <cinttypes>

// For {"a":1,"b":2}, key a finds the flag true and clears it, value 1 finds afterKey set and
// writes no comma, and key b finds the flag false and writes one.
void JsonWriter::separate() {
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (!first.empty()) {
        if (!first.back()) std::fputc(',', out);
        first.back() = false;
    }
}

void JsonWriter::quoted(const char *text) {
    std::fputc('"', out);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c, out);
        } else if (c == '\n') {
            std::fputs("\\n", out);
        } else if (c == '\t') {
            std::fputs("\\t", out);
        } else if (c < 0x20 || c >= 0x80) {
            // Movie strings carry no declared encoding: bytes outside ASCII are written as
            // their Latin-1 code points so that the output is always valid JSON.
            std::fprintf(out, "\\u%04x", c);
        } else {
            std::fputc(c, out);
        }
    }
    std::fputc('"', out);
}

JsonWriter &JsonWriter::beginObject() {
    separate();
    std::fputc('{', out);
    // Pushed after separate, which must still see the parent's flag.
    first.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endObject() {
    std::fputc('}', out);
    first.pop_back();
    return *this;
}

JsonWriter &JsonWriter::beginArray() {
    separate();
    std::fputc('[', out);
    first.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endArray() {
    std::fputc(']', out);
    first.pop_back();
    return *this;
}

JsonWriter &JsonWriter::key(const char *name) {
    separate();
    quoted(name);
    std::fputc(':', out);
    afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::value(int64_t v) {
    separate();
    std::fprintf(out, "%" PRId64, v);
    return *this;
}

JsonWriter &JsonWriter::value(const char *text) {
    separate();
    // A null pointer becomes an empty string, not a JSON null.
    quoted(text ? text : "");
    return *this;
}

JsonWriter &JsonWriter::boolean(bool v) {
    separate();
    std::fputs(v ? "true" : "false", out);
    return *this;
}

JsonWriter &JsonWriter::null() {
    separate();
    std::fputs("null", out);
    return *this;
}

void JsonWriter::endLine() {
    std::fputc('\n', out);
    std::fflush(out);
}
