// JsonWriter: writes compact JSON to a stdio stream, keeping track of commas itself.
#ifndef SWF_TOOLS_JSONWRITER_H
#define SWF_TOOLS_JSONWRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class JsonWriter {
  public:
    explicit JsonWriter(FILE *out) : out(out) {}  // borrows out

    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    // The key of the next value inside an object.
    JsonWriter &key(const char *name);
    JsonWriter &value(int64_t v);
    JsonWriter &value(const char *text);
    JsonWriter &value(const std::string &text) { return value(text.c_str()); }
    JsonWriter &boolean(bool v);
    JsonWriter &null();
    // Ends a top-level value with a newline (one object per line).
    void endLine();

  private:
    void separate();
    void quoted(const char *text);
    FILE *out;
    std::vector<bool> first;  // per open container: no element written yet
    bool afterKey = false;
};

#endif
