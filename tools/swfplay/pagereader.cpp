#include "pagereader.h"

#include <gumbo.h>

#include <cctype>
#include <memory>
#include <utility>

#include "filereader.h"

namespace {

// Gumbo keeps every parse error it meets; a page of garbage would collect millions.
constexpr int kMaxParseErrors = 100;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A missing attribute and an empty one both give an empty view. The view points into the parse
// tree, so it must not outlive the Gumbo output.
std::string_view attribute(const GumboElement &e, const char *name) {
    const GumboAttribute *a = gumbo_get_attribute(&e.attributes, name);
    return a ? std::string_view(a->value) : std::string_view();
}

// A size attribute in pixels ("320", "320px"); 0 for percentages, garbage and absurd values.
int pixels(std::string_view text) {
    text = trim(text);
    int64_t v = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Checking after each digit stops a long run of digits before v can overflow.
        if (v > kMaxEmbedSide) return 0;
    }
    if (i == 0) return 0;
    std::string_view rest = trim(text.substr(i));
    // "320 px" passes because the rest is trimmed, while "50%" and "12.5" leave "%" and ".5" and
    // give 0.
    if (!rest.empty() && lower(rest) != "px") return 0;
    return static_cast<int>(v);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes %XX escapes; false when one would make a NUL (no file name holds one).
bool percentDecode(std::string_view in, std::string &out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        // A % without two hex digits after it stays as it is, so "100%.swf" keeps its name. "%41"
        // gives 4 * 16 + 1 = 65, an "A". Decoded text is not scanned again: "%2541" becomes "%41".
        if (in[i] == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 &&
            hexValue(in[i + 2]) >= 0) {
            char c = static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            if (c == '\0') return false;
            out += c;
            i += 2;
        } else {
            out += in[i];
        }
    }
    return true;
}

// The scheme of an absolute URL ("http" of "http://..."), or empty for a relative one.
std::string scheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    // A character that no scheme may hold before the colon makes the URL relative:
    // "movies/a:b.swf" fails at the slash and gives an empty scheme.
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                             c == '.'));
        if (!ok) return {};
    }
    return lower(url.substr(0, colon));
}

std::string_view withoutQuery(std::string_view url) {
    size_t cut = url.find_first_of("?#");
    return cut == std::string_view::npos ? url : url.substr(0, cut);
}

// Tags kept for the parse; a page holding more is cut there (it names kMaxPageMovies at most).
constexpr size_t kMaxKeptTags = 4096;

// Whether a tag name is `wanted` (lower case), in any case.
bool nameIs(std::string_view name, std::string_view wanted) {
    if (name.size() != wanted.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
    return true;
}

// The tags that can name a movie (embed, object and its end, param), in page order, with the rest
// of the page left out: parsing a page builds a tree of every element and text of it, hundreds of
// bytes each, which for a large page of other markup costs far more than the page. The scan
// knows what the tokenizer knows about where tags are: comments, quoted attribute values, and
// elements whose content is raw text (script, style, textarea, title, xmp, ...).
std::string movieTags(std::string_view html) {
    std::string out;
    size_t kept = 0;
    size_t i = 0;
    const size_t n = html.size();
    while (i < n && kept < kMaxKeptTags) {
        size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) break;
        if (html.compare(lt, 4, "<!--") == 0) {
            size_t end = html.find("-->", lt + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        size_t p = lt + 1;
        bool closing = p < n && html[p] == '/';
        if (closing) ++p;
        size_t nameStart = p;
        while (p < n && std::isalnum(static_cast<unsigned char>(html[p]))) ++p;
        std::string_view name = html.substr(nameStart, p - nameStart);
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) {
            i = lt + 1;
            continue;
        }
        // The tag's end: the first '>' outside a quoted attribute value.
        char quote = 0;
        while (p < n) {
            char c = html[p];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                // A quote starts a value only after '='.
                size_t q = p;
                while (q > nameStart && std::isspace(static_cast<unsigned char>(html[q - 1]))) --q;
                if (q > nameStart && html[q - 1] == '=') quote = c;
            } else if (c == '>') {
                break;
            }
            ++p;
        }
        size_t tagEnd = p < n ? p + 1 : n;
        std::string_view tag = html.substr(lt, tagEnd - lt);
        i = tagEnd;
        if (p >= n) break;  // a tag the page ends inside is no tag
        if (nameIs(name, "embed") || nameIs(name, "object") ||
            (!closing && nameIs(name, "param"))) {
            out.append(tag);
            ++kept;
            continue;
        }
        if (closing) continue;
        static const char *const rawText[] = {"script",    "style",   "textarea", "title",
                                              "xmp",       "iframe",  "noembed",  "noframes",
                                              "plaintext", "noscript"};
        for (const char *raw : rawText) {
            if (!nameIs(name, raw)) continue;
            if (nameIs(name, "plaintext")) return out;  // the rest of the page is text
            std::string_view rawName(raw);
            size_t at = i;
            for (;;) {
                size_t c = html.find("</", at);
                if (c == std::string_view::npos) {
                    i = n;
                    break;
                }
                if (nameIs(html.substr(c + 2, rawName.size()), rawName)) {
                    i = c;
                    break;
                }
                at = c + 2;
            }
            break;
        }
    }
    return out;
}

constexpr const char *kPlayAttributes[] = {"loop", "play", "bgcolor", "quality", "scale"};
// Attribute values longer than this are not ones the plug-in reads.
constexpr size_t kMaxAttributeText = 64;

void keepPlayAttribute(std::vector<std::pair<std::string, std::string>> &out, std::string name,
                       std::string_view value) {
    bool wanted = false;
    for (const char *a : kPlayAttributes) wanted |= name == a;
    if (!wanted || value.size() > kMaxAttributeText) return;
    for (auto &[n, v] : out) {
        if (n != name) continue;
        v = std::string(trim(value));
        return;
    }
    out.emplace_back(std::move(name), std::string(trim(value)));
}

// The attributes of an embed or object, and the parameters of an object, that tell the plug-in
// how to play; the tag's own attributes win over its parameters.
std::vector<std::pair<std::string, std::string>> playAttributes(const GumboElement &e) {
    std::vector<std::pair<std::string, std::string>> out;
    if (e.tag == GUMBO_TAG_OBJECT) {
        for (unsigned i = 0; i < e.children.length; ++i) {
            auto *child = static_cast<const GumboNode *>(e.children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_PARAM)
                continue;
            keepPlayAttribute(out, lower(trim(attribute(child->v.element, "name"))),
                              attribute(child->v.element, "value"));
        }
    }
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
        keepPlayAttribute(out, lower(a->name), a->value);
    }
    return out;
}

// Gumbo frees the tree through the deallocator in the options, so the deleter carries a copy of
// those used for parsing.
struct GumboDeleter {
    GumboOptions options;
    void operator()(GumboOutput *o) const { gumbo_destroy_output(&options, o); }
};

}  // namespace

PageReader::PageReader(MovieType type, std::filesystem::path pageFolder)
    : type(std::move(type)), folder(std::move(pageFolder)) {}

// Works on the text alone and does not check that the file exists. out is written only on success.
bool PageReader::resolve(std::string_view url, std::filesystem::path &out) const {
    // The query is cut before the escapes are undone, so a "%3F" in a file name becomes a question
    // mark there and does not start a query.
    url = withoutQuery(trim(url));
    if (url.empty()) return false;
    std::string s = scheme(url);
    std::string decoded;
    if (s == "file") {
        url.remove_prefix(5);
        if (url.substr(0, 2) == "//") {
            url.remove_prefix(2);
            // file://host/path: only this machine's files are local.
            size_t slash = url.find('/');
            if (slash == std::string_view::npos) return false;
            std::string host = lower(url.substr(0, slash));
            if (!host.empty() && host != "localhost") return false;
            url.remove_prefix(slash);
        }
        if (url.empty() || url.front() != '/') return false;
    } else if (!s.empty()) {
        return false;  // http:, https:, data:, javascript: ... are not files on this disk
    }
    if (!percentDecode(url, decoded) || decoded.empty()) return false;
    std::filesystem::path p(decoded);
    out = (p.is_absolute() ? p : folder / p).lexically_normal();
    return true;
}

// A type attribute decides by itself, whatever the extension; the URL's extension counts only when
// the type is blank. Parameters after a semicolon are ignored, and both comparisons disregard
// case.
bool PageReader::isOurs(std::string_view typeAttribute, std::string_view url) const {
    std::string_view t = trim(typeAttribute);
    size_t semicolon = t.find(';');
    if (semicolon != std::string_view::npos) t = trim(t.substr(0, semicolon));
    if (!t.empty()) return lower(t) == lower(type.mimeType);
    std::string_view path = withoutQuery(trim(url));
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, as in "../movies/intro", which has no
    // extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return false;
    }
    return lower(path.substr(dot + 1)) == lower(type.extension);
}

PageContents PageReader::read(std::string_view html) const {
    PageContents page;
    if (html.size() > kMaxPageBytes) {
        page.skipped.push_back("the page is larger than " + std::to_string(kMaxPageBytes) +
                               " bytes");
        return page;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = kMaxParseErrors;
    const std::string tags = movieTags(html);
    std::unique_ptr<GumboOutput, GumboDeleter> output(
        gumbo_parse_with_options(&options, tags.data(), tags.size()), GumboDeleter{options});
    if (!output) return page;

    size_t beyondLimit = 0;
    auto take = [&](std::string_view url, const GumboElement &e) {
        if (page.movies.size() >= kMaxPageMovies) {
            ++beyondLimit;
            return;
        }
        PageMovie m;
        m.source = std::string(trim(url));
        if (!resolve(url, m.path)) {
            page.skipped.push_back(m.source + " is not a local file");
            return;
        }
        m.width = pixels(attribute(e, "width"));
        m.height = pixels(attribute(e, "height"));
        m.attributes = playAttributes(e);
        page.movies.push_back(std::move(m));
    };

    // Depth first in document order, without recursion: a page may nest elements very deeply.
    std::vector<const GumboNode *> todo{output->document};
    while (!todo.empty()) {
        const GumboNode *node = todo.back();
        todo.pop_back();
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &e = node->v.element;
            if (e.tag == GUMBO_TAG_EMBED) {
                std::string_view src = attribute(e, "src");
                if (!trim(src).empty() && isOurs(attribute(e, "type"), src)) take(src, e);
            } else if (e.tag == GUMBO_TAG_OBJECT) {
                // The movie is the data attribute or a movie/src parameter; an <embed> inside
                // the object is the same movie for other browsers and is not played twice.
                std::string_view url = attribute(e, "data");
                for (unsigned i = 0; trim(url).empty() && i < e.children.length; ++i) {
                    auto *child = static_cast<const GumboNode *>(e.children.data[i]);
                    if (child->type != GUMBO_NODE_ELEMENT ||
                        child->v.element.tag != GUMBO_TAG_PARAM) {
                        continue;
                    }
                    std::string name = lower(trim(attribute(child->v.element, "name")));
                    if (name == "movie" || name == "src") {
                        url = attribute(child->v.element, "value");
                    }
                }
                if (!trim(url).empty() && isOurs(attribute(e, "type"), url)) {
                    take(url, e);
                    continue;
                }
            }
            children = &e.children;
        }
        if (!children) continue;
        for (unsigned i = children->length; i-- > 0;) {
            todo.push_back(static_cast<const GumboNode *>(children->data[i]));
        }
    }
    if (beyondLimit > 0) {
        page.skipped.push_back(std::to_string(beyondLimit) + " more movies after the first " +
                               std::to_string(kMaxPageMovies) + " are not played");
    }
    return page;
}

bool PageReader::readFile(const std::filesystem::path &pagePath, PageContents &out,
                          std::string &error) const {
    std::vector<uint8_t> bytes;
    switch (readRegularFile(pagePath.string(), kMaxPageBytes, true, bytes, error)) {
        case FileRead::Read:
            break;
        case FileRead::TooLarge:
            error = pagePath.string() + " is larger than " + std::to_string(kMaxPageBytes) +
                    " bytes, too large for a page";
            return false;
        case FileRead::Failed:
            return false;
    }
    out = read(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    return true;
}

// The extension settles it without looking at the content. Otherwise the first character that is
// not white space must be "<", which a movie's FWS, CWS or ZWS signature cannot match; empty
// content is no page.
bool looksLikePage(const std::filesystem::path &file, std::string_view firstBytes) {
    std::string ext = lower(file.extension().string());
    if (ext == ".html" || ext == ".htm" || ext == ".xhtml" || ext == ".shtml") return true;
    std::string_view t = trim(firstBytes);
    // A UTF-8 byte-order mark may come first.
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t = trim(t.substr(3));
    return !t.empty() && t.front() == '<';
}
