// The script machine: values and their conversions, objects and their properties, the
// interpreter of action lists, and the movie clips as objects.
//
// Every action taken, value pushed, call made, object made and string byte held is charged to the
// movie's limits; the script that reaches one stops there (the movie plays on), and the host is
// told once per limit.
#include "avm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "avm_core.h"
#include "character.h"
#include "displaylist.h"
#include "moviebudget.h"
#include "program.h"
#include "sound.h"

namespace avm {

namespace {

// Value::s hands out a reference to this when a value carries no string, so it must outlive the
// call; a local empty string would leave that reference dangling.
const std::string kEmpty;

// Reads the operands of one action, never past them.
struct Operands {
    // p is borrowed from the action list. The readers keep at <= length, so length - at in left
    // cannot wrap around. A read that does not fit gives 0; u16 and u32 also move to the end then,
    // so that a later read cannot pick up the half of a number that was left over.
    const unsigned char *p = nullptr;
    uint32_t length = 0;
    uint32_t at = 0;

    bool left(uint32_t n) const { return length - at >= n; }
    uint32_t u8() { return left(1) ? p[at++] : 0; }
    uint32_t u16() {
        if (!left(2)) {
            at = length;
            return 0;
        }
        // Little-endian: the bytes 34 12 read as 0x1234.
        uint32_t v = p[at] | p[at + 1] << 8;
        at += 2;
        return v;
    }
    uint32_t u32() {
        if (!left(4)) {
            at = length;
            return 0;
        }
        // The top byte is widened to unsigned before its shift, since a byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        uint32_t v =
            p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
        at += 4;
        return v;
    }
    // A string up to its zero byte, or to the end of the operands when it has none.
    std::string str() {
        // The zero byte is stepped over but not returned. With the operands "ab", 0, "c" the first
        // call gives "ab" and leaves at on 3; the second gives "c" and ends at length, with no
        // zero byte to skip.
        uint32_t start = at;
        while (at < length && p[at] != 0) ++at;
        std::string s(reinterpret_cast<const char *>(p + start), at - start);
        if (at < length) ++at;
        return s;
    }
};

// Pseudo-random numbers: xorshift, seeded per machine.
uint64_t nextRandom(uint64_t &s) {
    // Advances the caller's state in place and returns it as the number. The state must not be 0:
    // shifts and exclusive ors of 0 stay 0, and each later number would be 0 too.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

}  // namespace

// Folds A to Z only. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so they pass
// unchanged and the length stays the same. Path words such as _root and the built-in clip
// properties go through here directly instead of through State::key, so they match in any case
// even in versions where variables are case-sensitive.
std::string fold(std::string_view s) {
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The reference is good only as long as this value, or another holder of the same text, keeps the
// string alive.
const std::string &Value::s() const {
    return text ? *text : kEmpty;
}

// An argument that was not passed reads as undefined, so callers may index by parameter number
// without looking at count: a function with three parameters called with one gets two undefined
// values.
const Value &Args::operator[](size_t i) const {
    static const Value undefinedValue;
    return i < count ? values[i] : undefinedValue;
}

// --- The state ---

State::State(int32_t v, MovieBudget &b) : version(v), budget(b), caseSensitive(v >= 7) {}

State::~State() {
    // Strings held by objects count down into stringBytes as the objects go; nothing may look at
    // clips any more.
    clipObjects.clear();
    objects.clear();
}

// stopped counts scripts rather than limits: it rises only when stop was None, so a second limit
// met while the same script winds down is not counted again. reported holds one bit for each
// reason, which is why the message goes out once per reason although stop is reset many times in
// between. A new Stop value needs a text in the switch and must stay below 32.
void State::halt(Stop why) {
    if (stop == Stop::None) ++stopped;
    stop = why;
    const uint32_t bit = 1u << static_cast<uint32_t>(why);
    if (reported & bit) return;
    reported |= bit;
    const char *what = "a limit";
    switch (why) {
        case Stop::Actions:
            what = "the actions one tick may run";
            break;
        case Stop::CallDepth:
            what = "the depth of calls";
            break;
        case Stop::Stack:
            what = "the values the stack may hold";
            break;
        case Stop::Objects:
            what = "the objects a movie may make";
            break;
        case Stop::Strings:
            what = "the string bytes a movie may hold";
            break;
        case Stop::None:
            break;
    }
    reportMessage(1, std::string("script stopped: it reached ") + what);
}

void State::reportMessage(int32_t level, const std::string &text) {
    if (message)
        message(level, text.c_str(), messageData);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// The objects list owns the object; everything else refers to it by bare pointer. Each object has
// its own allocation, so those pointers stay good when the vector grows.
Obj *State::make(Kind kind, Obj *proto) {
    if (static_cast<int64_t>(objects.size()) >= budget.getLimits().scriptObjects) {
        halt(Stop::Objects);
        // The caller still gets an object to work on: the last one made, emptied of nothing, so
        // that no path needs a null check; the script stops at its next action.
        static_assert(sizeof(Obj) > 0);
        if (!objects.empty()) return objects.back().get();
    }
    auto o = std::make_unique<Obj>();
    o->kind = kind;
    o->proto = proto;
    objects.push_back(std::move(o));
    return objects.back().get();
}

// fn answers a plain call. ctor, when given, is what construct runs for "new" in place of making a
// plain object and calling fn on it.
Obj *State::makeNative(NativeFn fn, NativeFn ctor) {
    Obj *f = make(Kind::Function, functionProto);
    f->native = fn;
    f->construct = ctor;
    return f;
}

namespace {

// Takes a string's bytes off the counter when its last holder lets go. The counter points into the
// State, so a counted string must not outlive the State that made it.
struct CountedString {
    int64_t *counter;
    size_t bytes;
    void operator()(const std::string *s) const {
        *counter -= static_cast<int64_t>(bytes);
        delete s;
    }
};

}  // namespace

// Charges the text to the movie's limit and returns a shared string that gives the bytes back on
// release. A text that would pass the limit is replaced by an empty one and the script is halted,
// so the result is never null. With a limit of 100 and 90 bytes held, 10 more bytes fit exactly;
// 11 do not.
Str State::makeStr(std::string text) {
    const int64_t limit = budget.getLimits().scriptStringBytes;
    if (stringBytes + static_cast<int64_t>(text.size()) > limit) {
        halt(Stop::Strings);
        text.clear();
    }
    // Taken after the text may have been cleared and before it is moved away, so that the amount
    // added here is the amount the deleter subtracts.
    const size_t bytes = text.size();
    stringBytes += static_cast<int64_t>(bytes);
    return Str(new std::string(std::move(text)), CountedString{&stringBytes, bytes});
}

// --- Properties ---

std::string State::key(std::string_view name) const {
    // The form under which names are indexed and compared. Every look into Obj::index must use it;
    // a raw name would miss its entry below version 7, where the index holds lower-case names.
    return caseSensitive ? std::string(name) : fold(name);
}

// Looks at the object itself and not at its prototypes. The pointer leads into the props vector,
// so it is good only until a property is added to or removed from that object; a script call in
// between may do either.
Prop *State::findOwn(Obj *o, std::string_view name) {
    if (!o) return nullptr;
    auto it = o->index.find(key(name));
    return it == o->index.end() ? nullptr : &o->props[it->second];
}

// Walks from the object up its prototypes and returns the first match, with the object that has it
// in holder. A script can assign __proto__ and so close the chain into a ring, so the walk gives
// up after 256 objects. holder is left untouched when nothing is found.
Prop *State::find(Obj *o, std::string_view name, Obj **holder) {
    const std::string k = key(name);
    for (int guard = 0; o && guard < 256; o = o->proto, ++guard) {
        auto it = o->index.find(k);
        if (it != o->index.end()) {
            if (holder) *holder = o;
            return &o->props[it->second];
        }
    }
    return nullptr;
}

// Accepts only the plain decimal form of an index, so that "7" names an element while "07", "-1"
// and "1.5" stay ordinary property names. Ten characters are enough for 32 bits, and v is 64 bits
// wide so that ten digits cannot overflow it. 4294967294 is the largest index taken. index is set
// only on success.
bool arrayIndex(std::string_view name, uint32_t &index) {
    if (name.empty() || name.size() > 10) return false;
    uint64_t v = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (name.size() > 1 && name[0] == '0') return false;
    if (v >= 0xFFFFFFFFull) return false;
    index = static_cast<uint32_t>(v);
    return true;
}

// Reads a property as a script sees it; a null object or an unknown name gives undefined. Arrays
// and clips answer for their special names before the ordinary table is consulted, and a getter is
// run rather than returned.
Value State::get(Obj *o, std::string_view name) {
    if (!o) return Value{};
    if (o->kind == Kind::Array) {
        uint32_t i;
        // An index past the end is undefined at once: the property table and the prototypes are
        // not searched for element names.
        if (arrayIndex(name, i)) return i < o->elements.size() ? o->elements[i] : Value{};
        if (key(name) == "length") return Value::num(static_cast<double>(o->elements.size()));
    }
    if (o->kind == Kind::Clip) {
        Program *p = o->clip;
        // Of the names with a leading underscore, the numbered clip properties win over a variable
        // of the same name; the references to other clips come next. Names that are neither fall
        // through to the ordinary search.
        if (p && !name.empty() && name[0] == '_') {
            const int32_t index = clipPropertyIndex(name);
            if (index >= 0) return clipProperty(p, index);
            const std::string k = fold(name);
            if (k == "_parent") {
                Program *parent = p->clipState().parent;
                return parent ? Value::obj(clipObject(parent)) : Value{};
            }
            if (k == "_root" || k == "_level0") return Value::obj(clipObject(root));
            if (k == "_global") return Value::obj(global);
        }
        // The order decides which of several equal names is seen: the clip's own variables first,
        // then child clips, then what it inherits. A variable therefore hides a child clip of the
        // same name.
        if (Prop *own = findOwn(o, name)) {
            if (own->getter) return call(own->getter, Value::obj(o), Args{});
            return own->value;
        }
        if (p)
            if (Program *child = findChild(p, name)) return Value::obj(clipObject(child));
        Obj *holder = nullptr;
        Prop *inherited = find(o->proto, name, &holder);
        if (!inherited) return Value{};
        // An inherited getter runs with the clip that was asked as "this", not with the prototype
        // that holds the getter.
        if (inherited->getter) return call(inherited->getter, Value::obj(o), Args{});
        return inherited->value;
    }
    if (o->kind == Kind::Function && key(name) == "prototype" && !findOwn(o, name)) {
        // Made on first use, so that every native need not carry one.
        Obj *proto = makeObject();
        // Written with put, not set: nothing inherited may intercept these two, and DontEnum keeps
        // them out of a script's property loops. The pair links both ways, so
        // f.prototype.constructor is f again. Later reads find the own property and skip this
        // branch.
        put(proto, "constructor", Value::obj(o), DontEnum);
        put(o, "prototype", Value::obj(proto), DontEnum);
        return Value::obj(proto);
    }
    // The prototype link lives in Obj::proto and not in the property table, so find would never
    // see it; set has the matching branch for writing.
    if (key(name) == "__proto__") return o->proto ? Value::obj(o->proto) : Value{};
    Prop *p = find(o, name);
    if (!p) return Value{};
    if (p->getter) return call(p->getter, Value::obj(o), Args{});
    return p->value;
}

// A string, number or boolean has no properties of its own, so its members come straight from the
// shared prototype and no wrapper object is made for a read. Members of undefined and null read as
// undefined instead of stopping the script.
Value State::getMember(const Value &base, std::string_view name) {
    switch (base.type) {
        case Type::Object:
            return get(base.object, name);
        case Type::String:
            if (key(name) == "length") {
                // Characters, not bytes.
                double n = 0;
                // Counts the bytes that start a UTF-8 character by leaving out those of the form
                // 10xxxxxx. "é" is stored as C3 A9: C3 counts and A9 does not, so the length is 1.
                for (unsigned char c : base.s())
                    if ((c & 0xC0) != 0x80) ++n;
                return Value::num(n);
            }
            return get(stringProto, name);
        case Type::Number:
            return get(numberProto, name);
        case Type::Boolean:
            return get(booleanProto, name);
        default:
            return Value{};
    }
}

// Writes the object's own property directly. Unlike set, it runs no setter, heeds no ReadOnly flag
// and gives arrays and clips no special treatment, so it suits locals and built-ins. An existing
// property has its value and flags replaced but keeps its position, its accessors and the spelling
// it was first made with.
void State::put(Obj *o, std::string_view name, const Value &v, uint8_t flags) {
    if (!o) return;
    const std::string k = key(name);
    auto it = o->index.find(k);
    if (it != o->index.end()) {
        o->props[it->second].value = v;
        o->props[it->second].flags = flags;
        return;
    }
    // The index maps to the position in props, so it has to take the size before the push.
    o->index.emplace(k, static_cast<uint32_t>(o->props.size()));
    o->props.push_back(Prop{std::string(name), v, flags, nullptr, nullptr});
}

// Assignment as a script does it. It is tried in turn as an array element or length, a clip
// property, the prototype link, an own property and an inherited setter; only when none of these
// takes it does a new own property appear. A null object ignores the write.
void State::set(Obj *o, std::string_view name, const Value &v) {
    if (!o) return;
    if (o->kind == Kind::Array) {
        uint32_t i;
        if (arrayIndex(name, i)) {
            if (i >= o->elements.size()) {
                // One assignment to a huge index would otherwise allocate everything below it.
                // With a limit of 1000 objects, index 15999 still grows the array and 16000 is
                // dropped without halting the script. The elements in between become undefined.
                if (i >= budget.getLimits().scriptObjects * 16ull) return;
                o->elements.resize(static_cast<size_t>(i) + 1);
            }
            o->elements[i] = v;
            return;
        }
        if (key(name) == "length") {
            arraySetLength(*this, o, toNumber(v));
            return;
        }
    }
    // A clip object whose clip has gone has a null clip pointer; names such as _x then land in its
    // property table like any other.
    if (o->kind == Kind::Clip && o->clip && !name.empty() && name[0] == '_') {
        const int32_t index = clipPropertyIndex(name);
        if (index >= 0) {
            setClipProperty(o->clip, index, v);
            return;
        }
    }
    if (key(name) == "__proto__") {
        // Anything but an object cuts the chain. No ring is looked for here; the walks along proto
        // bound themselves instead.
        o->proto = v.isObject() ? v.object : nullptr;
        return;
    }
    if (Prop *own = findOwn(o, name)) {
        // The setter is asked before the ReadOnly flag, so a property with both still calls its
        // setter. An assignment to a read-only value is dropped silently.
        if (own->setter) {
            call(own->setter, Value::obj(o), Args{&v, 1});
            return;
        }
        if (own->flags & ReadOnly) return;
        own->value = v;
        return;
    }
    // A setter further up the chain (addProperty on a prototype) takes the assignment.
    Prop *inherited = find(o->proto, name);
    // An inherited plain value is not changed by assignment: the object gets its own property,
    // which hides the inherited one from then on.
    if (inherited && inherited->setter) {
        call(inherited->setter, Value::obj(o), Args{&v, 1});
        return;
    }
    put(o, name, v);
}

// Writes to a member of undefined, null or a primitive value are ignored.
void State::setMember(const Value &base, std::string_view name, const Value &v) {
    if (base.isObject()) set(base.object, name, v);
}

// Deletes an own property, returning false when it is missing or marked DontDelete.
bool State::remove(Obj *o, std::string_view name) {
    if (!o) return false;
    auto it = o->index.find(key(name));
    if (it == o->index.end()) return false;
    if (o->props[it->second].flags & DontDelete) return false;
    o->props.erase(o->props.begin() + it->second);
    // Every property behind the erased one moves down by one, so the stored positions are stale
    // and the index is built anew. The erase keeps the remaining order, which enumerate relies on.
    o->index.clear();
    for (uint32_t i = 0; i < o->props.size(); ++i) o->index.emplace(key(o->props[i].name), i);
    return true;
}

void State::setNative(Obj *o, const char *name, NativeFn fn, NativeFn ctor) {
    put(o, name, Value::obj(makeNative(fn, ctor)), DontEnum);
}

// Collects the names a property loop visits, for the object and then for its prototypes. Within
// each object the array elements come first, then the properties from newest to oldest, then the
// named child clips. A name is listed once, even when several objects on the chain have it.
std::vector<std::string> State::enumerate(Obj *o) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (int guard = 0; o && guard < 256; o = o->proto, ++guard) {
        if (o->kind == Kind::Array)
            for (size_t i = o->elements.size(); i-- > 0;) {
                std::string n = std::to_string(i);
                if (seen.insert(n).second) names.push_back(n);
            }
        for (size_t i = o->props.size(); i-- > 0;) {
            const Prop &p = o->props[i];
            // The name is marked as seen before its DontEnum flag is tested, so a hidden property
            // also hides an enumerable one of the same name further up the chain.
            if (!seen.insert(key(p.name)).second) continue;
            if (!(p.flags & DontEnum)) names.push_back(p.name);
        }
        if (o->kind == Kind::Clip && o->clip) {
            for (const DisplayItem &item : o->clip->getDisplayList()->getItems()) {
                if (!item.clip || item.clip->clipState().name.empty()) continue;
                const std::string &n = item.clip->clipState().name;
                if (seen.insert(key(n)).second) names.push_back(n);
            }
        }
    }
    return names;
}

// --- Conversions ---

std::string State::numberToString(double n) {
    // The order of the tests matters: NaN and the infinities must go before the comparison with
    // floor, and the test for 0 also catches -0, which would print as "-0" otherwise.
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0) return "0";
    // Whole numbers below 1e15 are written out in full, so 1200000 stays "1200000".
    if (std::fabs(n) < 1e15 && n == std::floor(n)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", n);
        return buf;
    }
    char buf[40];
    // Fifteen digits hide the rounding of binary fractions: the sum of 0.1 and 0.2 prints as
    // "0.3".
    std::snprintf(buf, sizeof buf, "%.15g", n);
    std::string s = buf;
    // The exponent without its leading zeros: 1e-05 reads 1e-5.
    size_t e = s.find('e');
    if (e != std::string::npos) {
        // e + 2 steps over the letter and the sign, which printf always writes. The loop keeps the
        // last digit, so an exponent cannot vanish: "1e-07" becomes "1e-7" and "1e+20" is left as
        // it is.
        size_t digits = e + 2;
        while (digits < s.size() - 1 && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
}

// version4 selects the lenient reading: whatever is no number gives 0, and text after a number is
// ignored. "12abc" is 12 there and NaN otherwise. White space around the number is accepted in
// both modes.
double State::stringToNumber(const std::string &s, bool version4) {
    const char *p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) return version4 ? 0 : std::nan("");
    // Hexadecimal needs at least one digit and nothing but digits after the prefix: "0x1F" is 31,
    // while "0x" and "0x1G" are NaN. A sign before the prefix does not reach this branch.
    if (!version4 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        double v = 0;
        const char *q = p + 2;
        if (!*q) return std::nan("");
        for (; *q; ++q) {
            int d;
            if (*q >= '0' && *q <= '9')
                d = *q - '0';
            else if (*q >= 'a' && *q <= 'f')
                d = *q - 'a' + 10;
            else if (*q >= 'A' && *q <= 'F')
                d = *q - 'A' + 10;
            else
                return std::nan("");
            v = v * 16 + d;
        }
        return v;
    }
    char *end = nullptr;
    double v = std::strtod(p, &end);
    // strtod leaves end on p when it could read no number at all.
    if (end == p) return version4 ? 0 : std::nan("");
    // strtod takes "inf", "nan" and hexadecimal forms, which the format's numbers do not have.
    for (const char *q = p; q < end; ++q)
        if (!((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' || *q == '+' ||
              *q == '-'))
            return version4 ? 0 : std::nan("");
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end) return version4 ? v : std::nan("");
    return v;
}

// Turns an object into a value that can be added or compared; a primitive comes back as it is. The
// two methods are tried in the preferred order, and one that is missing or that returns an object
// again is passed over. Both are script code, so this call may run arbitrary actions. When neither
// helps, a fixed text is returned, so the loop's outcome is never an object.
Value State::toPrimitive(const Value &v, bool preferString) {
    if (!v.isObject()) return v;
    Obj *o = v.object;
    if (o->kind == Kind::Boxed) return o->primitive;
    if (o->kind == Kind::Clip) return strValue(targetPath(o->clip));
    const char *first = preferString ? "toString" : "valueOf";
    const char *second = preferString ? "valueOf" : "toString";
    for (const char *name : {first, second}) {
        Value f = get(o, name);
        if (isCallable(f)) {
            Value r = call(f.object, v, Args{});
            if (!r.isObject()) return r;
        }
    }
    return strValue(o->kind == Kind::Function ? "[type Function]" : "[object Object]");
}

// Undefined, null and clips are NaN from version 7 on and 0 before, so the same sum can differ by
// movie version. An object is first reduced by toPrimitive, valueOf before toString, and the
// result is converted in turn.
double State::toNumber(const Value &v) {
    switch (v.type) {
        case Type::Undefined:
            return version >= 7 ? std::nan("") : 0;
        case Type::Null:
            return version >= 7 ? std::nan("") : 0;
        case Type::Boolean:
            return v.flag ? 1 : 0;
        case Type::Number:
            return v.number;
        case Type::String:
            return stringToNumber(v.s(), version < 5);
        case Type::Object: {
            if (v.object->kind == Kind::Clip) return version >= 7 ? std::nan("") : 0;
            Value p = toPrimitive(v, false);
            if (p.isObject()) return std::nan("");
            return toNumber(p);
        }
    }
    return 0;
}

// Undefined is empty text below version 7, which is why joining an unset variable to a string adds
// nothing there. Null reads "null" in every version.
std::string State::toString(const Value &v) {
    switch (v.type) {
        case Type::Undefined:
            return version >= 7 ? "undefined" : "";
        case Type::Null:
            return "null";
        case Type::Boolean:
            if (version < 5) return v.flag ? "1" : "0";
            return v.flag ? "true" : "false";
        case Type::Number:
            return numberToString(v.number);
        case Type::String:
            return v.s();
        case Type::Object: {
            Obj *o = v.object;
            if (o->kind == Kind::Clip) return targetPath(o->clip);
            Value p = toPrimitive(v, true);
            if (p.isObject()) return "[object Object]";
            return toString(p);
        }
    }
    return "";
}

bool State::toBoolean(const Value &v) {
    switch (v.type) {
        case Type::Undefined:
        case Type::Null:
            return false;
        case Type::Boolean:
            return v.flag;
        case Type::Number:
            return v.number != 0 && !std::isnan(v.number);
        case Type::String:
            // Below version 7 a string is true when its number is.
            if (version >= 7) return !v.s().empty();
            {
                // So below version 7 "true" is false, having no number, and "0" is false as well;
                // from version 7 both are true because they are not empty.
                double n = stringToNumber(v.s(), version < 5);
                return n != 0 && !std::isnan(n);
            }
        case Type::Object:
            return true;
    }
    return false;
}

// Wraps modulo 2^32 as the bit operations expect. The detour through fmod is needed because
// converting a double that is out of range straight to an integer is undefined. 4294967297 gives
// 1; -1 becomes 4294967295 and is then read as the signed -1.
int32_t State::toInt32(const Value &v) {
    double n = toNumber(v);
    if (std::isnan(n) || std::isinf(n)) return 0;
    n = std::trunc(n);
    double m = std::fmod(n, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// Wraps a primitive in a new object, charged to the object limit, so that methods have something
// to act on. Undefined and null have no object form and give a null pointer, which the caller has
// to handle.
Obj *State::toObject(const Value &v) {
    switch (v.type) {
        case Type::Object:
            return v.object;
        case Type::String: {
            Obj *o = make(Kind::Boxed, stringProto);
            o->primitive = v;
            return o;
        }
        case Type::Number: {
            Obj *o = make(Kind::Boxed, numberProto);
            o->primitive = v;
            return o;
        }
        case Type::Boolean: {
            Obj *o = make(Kind::Boxed, booleanProto);
            o->primitive = v;
            return o;
        }
        default:
            return nullptr;
    }
}

std::string State::typeOf(const Value &v) {
    switch (v.type) {
        case Type::Undefined:
            return "undefined";
        case Type::Null:
            return "null";
        case Type::Boolean:
            return "boolean";
        case Type::Number:
            return "number";
        case Type::String:
            return "string";
        case Type::Object:
            if (v.object->kind == Kind::Clip) return "movieclip";
            if (v.object->kind == Kind::Function) return "function";
            return "object";
    }
    return "undefined";
}

// Compares the objects on v's prototype chain with the constructor's current prototype. The test
// starts above v itself, so a prototype object is no instance of its own constructor. Replacing
// the constructor's prototype later changes the answer for objects made before.
bool State::instanceOf(const Value &v, Obj *ctor) {
    if (!v.isObject() || !ctor) return false;
    Value proto = get(ctor, "prototype");
    if (!proto.isObject()) return false;
    int guard = 0;
    for (Obj *o = v.object->proto; o && guard < 256; o = o->proto, ++guard)
        if (o == proto.object) return true;
    return false;
}

double State::randomUnit() {
    // The top 53 bits of the number divided by 2^53, the precision of a double, so the result is
    // at least 0 and always below 1.
    return static_cast<double>(nextRandom(random) >> 11) / 9007199254740992.0;
}

void State::traceText(const std::string &text) {
    if (trace) trace(text.c_str(), traceData);
}

// --- Clips ---

Obj *State::clipObject(Program *p) {
    // Each clip has one object, made on first request and found again through clipObjects, so that
    // variables set on it persist and two references compare equal. ActionMachine::forget drops
    // the entry and clears the object's clip pointer when the clip goes.
    if (!p) return nullptr;
    auto it = clipObjects.find(p);
    if (it != clipObjects.end()) return it->second;
    Obj *o = make(Kind::Clip, clipProto);
    o->clip = p;
    clipObjects.emplace(p, o);
    return o;
}

// Null for a value that is no clip, and also for a clip object whose clip has gone; callers treat
// the two alike.
Program *State::clipOf(const Value &v) {
    if (v.isObject()) return v.object->kind == Kind::Clip ? v.object->clip : nullptr;
    return nullptr;
}

// Collects the names from the clip up to the root and then writes them in reverse. For a clip b
// inside a clip a this gives "_level0.a.b", or "/a/b" with slashes. The root itself is "_level0"
// or "/", and a null clip is empty text.
std::string State::targetPath(Program *p, bool slashes) {
    if (!p) return "";
    std::vector<std::string> names;
    int guard = 0;
    for (Program *q = p; q && q != root && guard < 256; q = q->clipState().parent, ++guard)
        names.push_back(q->clipState().name);
    std::string s;
    if (slashes) {
        if (names.empty()) return "/";
        for (size_t i = names.size(); i-- > 0;) s += "/" + names[i];
        return s;
    }
    s = "_level0";
    for (size_t i = names.size(); i-- > 0;) s += "." + names[i];
    return s;
}

Program *State::findChild(Program *p, std::string_view name) {
    if (!p || name.empty()) return nullptr;
    // The display list is asked for the folded name, and in case-sensitive movies the spelling is
    // compared afterwards, so a clip "Ball" is not found as "ball" there.
    Program *found = p->getDisplayList()->findClip(fold(name));
    if (found && caseSensitive && found->clipState().name != name) return nullptr;
    return found;
}

// Walks a path from base and returns null as soon as a step leads nowhere. A slash anywhere makes
// it a slash path, otherwise the dots separate. From a clip c, "/a/../b" goes to the root, into a,
// back to the root and then to b, whatever c is. An empty path is base itself.
Program *State::resolvePath(Program *base, std::string_view path) {
    if (path.empty()) return base;
    Program *p = base;
    size_t at = 0;
    const bool dotted = path.find('/') == std::string_view::npos;
    if (!dotted && path[0] == '/') {
        p = root;
        at = 1;
    }
    int guard = 0;
    while (at < path.size() && p && guard++ < 256) {
        size_t next = dotted ? path.find('.', at) : path.find('/', at);
        if (next == std::string_view::npos) next = path.size();
        std::string_view part = path.substr(at, next - at);
        at = next + 1;
        // Doubled or trailing separators are skipped, so "a/" names the same clip as "a".
        if (part.empty()) continue;
        const std::string k = fold(part);
        if (k == "..") {
            p = p->clipState().parent;
        } else if (k == "_root" || k == "_level0") {
            p = root;
        } else if (k == "_parent") {
            p = p->clipState().parent;
        } else if (k == "this") {
            // stays
        } else {
            Program *child = findChild(p, part);
            if (!child) {
                // A variable of the clip holding a clip reference leads on too.
                Value v = get(clipObject(p), part);
                // A variable holding anything but a live clip gives null here and ends the walk.
                child = clipOf(v);
            }
            p = child;
        }
    }
    return p;
}

// The position in this table is the property number, which GetProperty and SetProperty carry as a
// plain number and which the cases of clipProperty and setClipProperty use. The order is therefore
// fixed, and the loop's bound has to match the number of names. The result is -1 for any other
// name.
int32_t State::clipPropertyIndex(std::string_view name) {
    static const char *const kNames[] = {
        "_x",           "_y",           "_xscale",       "_yscale",       "_currentframe",
        "_totalframes", "_alpha",       "_visible",      "_width",        "_height",
        "_rotation",    "_target",      "_framesloaded", "_name",         "_droptarget",
        "_url",         "_highquality", "_focusrect",    "_soundbuftime", "_quality",
        "_xmouse",      "_ymouse",
    };
    const std::string k = fold(name);
    for (int32_t i = 0; i < 22; ++i)
        if (k == kNames[i]) return i;
    return -1;
}

namespace {

double twipsToPixels(int32_t t) {
    return t / 20.0;
}

// The placement's scale and rotation, as the properties give them.
void decompose(const Matrix &m, double &xscale, double &yscale, double &rotation) {
    // The x axis of the placement is (a, c) and the y axis (b, d); their lengths are the scales in
    // percent. A length has no sign, so a clip mirrored along x, with a = -1 and c = 0, reads as
    // scale 100 and rotation 180.
    xscale = std::sqrt(static_cast<double>(m.a) * m.a + static_cast<double>(m.c) * m.c) * 100;
    yscale = std::sqrt(static_cast<double>(m.b) * m.b + static_cast<double>(m.d) * m.d) * 100;
    rotation = std::atan2(static_cast<double>(m.c), static_cast<double>(m.a)) * 180 / M_PI;
}

void compose(Matrix &m, double xscale, double yscale, double rotation) {
    // Reverses decompose, with the skew read from the old matrix before any of its fields is
    // overwritten. Starting from the identity, scales of 100 and a rotation of 90 give a = 0, c =
    // 1, b = -1 and d = 0. tx and ty are left alone.
    const double r = rotation * M_PI / 180;
    // The y axis keeps its angle to the x axis (skew stays).
    const double skew = std::atan2(static_cast<double>(-m.b), static_cast<double>(m.d)) -
                        std::atan2(static_cast<double>(m.c), static_cast<double>(m.a));
    const double ry = r + (std::isnan(skew) ? 0 : skew);
    m.a = static_cast<float>(xscale / 100 * std::cos(r));
    m.c = static_cast<float>(xscale / 100 * std::sin(r));
    m.b = static_cast<float>(-yscale / 100 * std::sin(ry));
    m.d = static_cast<float>(yscale / 100 * std::cos(ry));
}

// A pixel is 20 twips: 1.26 pixels is 25.2 and rounds to 25. Values outside the 32-bit range are
// held at its ends because the cast would be undefined for them, and NaN becomes 0.
int32_t toTwips(double pixels) {
    if (std::isnan(pixels)) return 0;
    double t = std::round(pixels * 20);
    if (t > 2147483647.0) return 2147483647;
    if (t < -2147483647.0) return -2147483647;
    return static_cast<int32_t>(t);
}

}  // namespace

Value State::clipProperty(Program *p, int32_t index) {
    // The placement is read once as a copy, so the cases below work on one consistent matrix and
    // cannot alter the clip.
    const Matrix m = p->placementMatrix();
    double xs, ys, rot;
    switch (index) {
        case 0:
            return Value::num(twipsToPixels(m.tx));
        case 1:
            return Value::num(twipsToPixels(m.ty));
        case 2:
            decompose(m, xs, ys, rot);
            return Value::num(std::round(xs * 1e6) / 1e6);
        case 3:
            decompose(m, xs, ys, rot);
            return Value::num(std::round(ys * 1e6) / 1e6);
        case 4:
            // Frames are counted from 0 inside and from 1 by scripts; a clip without frames
            // reports 0.
            return Value::num(p->getFrameCount() ? p->getCurrentFrame() + 1 : 0);
        case 5:
            return Value::num(p->getFrameCount());
        case 6:
            // A clip without a colour transform of its own is fully opaque, which scripts read as
            // 100.
            return Value::num(p->clipState().hasCxform ? p->clipState().cxform.alphaMul * 100.0
                                                       : 100);
        case 7:
            return version >= 5 ? Value::boolean(p->clipState().visible)
                                : Value::num(p->clipState().visible ? 1 : 0);
        case 8:
        case 9: {
            Rect r;
            // The size is measured through the placement matrix, so it follows the clip's scale
            // and rotation. A clip without bounds reports 0.
            if (!p->boundsIn(m, r)) return Value::num(0);
            return Value::num(index == 8 ? twipsToPixels(r.xmax - r.xmin)
                                         : twipsToPixels(r.ymax - r.ymin));
        }
        case 10:
            decompose(m, xs, ys, rot);
            return Value::num(std::round(rot * 1e6) / 1e6);
        case 11:
            return strValue(targetPath(p, true));
        case 12:
            return Value::num(p->getFrameCount());
        case 13:
            return strValue(p->clipState().name);
        case 14:
            return strValue("");
        case 15:
            return strValue("");
        case 16:
            return Value::num(0);
        case 17:
            return Value::num(1);
        case 18:
            return Value::num(5);
        case 19:
            return strValue("LOW");
        case 20:
        case 21: {
            // The pointer in the clip's own coordinates.
            Matrix full = p->stageMatrix();
            const double det =
                static_cast<double>(full.a) * full.d - static_cast<double>(full.b) * full.c;
            // A clip scaled flat in some direction has no inverse matrix, so the pointer has no
            // position in it.
            if (det == 0) return Value::num(0);
            const double dx = mouseX - full.tx, dy = mouseY - full.ty;
            // Inverts the stage matrix. With a = d = 2, b = c = 0 and tx = 100, a pointer at 500
            // gives dx = 400, det = 4 and lx = 2 * 400 / 4 = 200 twips, which the return turns
            // into 10 pixels.
            const double lx = (full.d * dx - full.b * dy) / det;
            const double ly = (-full.c * dx + full.a * dy) / det;
            return Value::num(std::round(index == 20 ? lx / 20 : ly / 20));
        }
        default:
            return Value{};
    }
}

void State::setClipProperty(Program *p, int32_t index, const Value &v) {
    ClipState &c = p->clipState();
    const double n = toNumber(v);
    // Gives the clip a matrix of its own on the first change a script makes. It starts as a copy
    // of the current placement, so that setting _x alone keeps the position in y and the scale;
    // later calls return the same matrix.
    auto scripted = [&]() -> Matrix & {
        if (!c.scripted) {
            c.matrix = p->placementMatrix();
            c.scripted = true;
        }
        return c.matrix;
    };
    double xs, ys, rot;
    switch (index) {
        case 0:
            // A value that is no number leaves the clip where it is, and since scripted() is not
            // called, it does not detach the clip from its placement either.
            if (!std::isnan(n)) scripted().tx = toTwips(n);
            break;
        case 1:
            if (!std::isnan(n)) scripted().ty = toTwips(n);
            break;
        case 2:
        case 3:
        case 10: {
            if (std::isnan(n)) break;
            Matrix &m = scripted();
            // Scale and rotation share the same four matrix fields, so all three values are taken
            // out, one is replaced and the matrix is put together again.
            decompose(m, xs, ys, rot);
            if (index == 2) xs = n;
            if (index == 3) ys = n;
            if (index == 10) rot = n;
            compose(m, xs, ys, rot);
            break;
        }
        case 6:
            if (std::isnan(n)) break;
            // The transform starts neutral, so that changing the alpha does not disturb the
            // colours.
            if (!c.hasCxform) {
                c.cxform = Cxform{};
                c.hasCxform = true;
            }
            c.cxform.alphaMul = static_cast<float>(n / 100);
            break;
        case 7:
            c.visible = toBoolean(v);
            break;
        case 8:
        case 9: {
            if (std::isnan(n) || n < 0) break;
            Matrix &m = scripted();
            Rect r;
            if (!p->boundsIn(m, r)) break;
            const double size = index == 8 ? r.xmax - r.xmin : r.ymax - r.ymin;
            // Guards the division below: a clip without extent in this direction cannot be
            // stretched to a size.
            if (size <= 0) break;
            // The scale changes by the ratio of wanted to present size, with n in pixels and size
            // in twips. A clip 2000 twips wide given a _width of 50 has its scale multiplied by
            // 1000 / 2000, so 100 percent becomes 50.
            decompose(m, xs, ys, rot);
            if (index == 8)
                xs = xs * (n * 20) / size;
            else
                ys = ys * (n * 20) / size;
            compose(m, xs, ys, rot);
            break;
        }
        case 13:
            p->setClipName(toString(v));
            break;
        case 16:
        case 19:
            break;
        default:
            break;
    }
    // Also reached by the cases that changed nothing; that costs a redraw and no more. The parent
    // and the root are marked along with the clip.
    p->markDirty();
    if (c.parent) c.parent->markDirty();
    if (root) root->markDirty();
}

// Sends one timeline action to a clip as if it stood in an action list. With play set, a jump is
// followed by a Play action and the results of both are combined.
void State::clipControl(Program *p, uint8_t code, int32_t frame, const char *label, bool play) {
    if (!p) return;
    ActionWithOperands a(code);
    a.record.frame = frame;
    a.operands.label = label;
    uint32_t s = p->control(a.record, mixer);
    if (play && (code == ActionGotoFrame || code == ActionGoToLabel)) {
        ActionRecord playRecord;
        playRecord.code = ActionPlay;
        s |= p->control(playRecord, mixer);
    }
    // The timeline whose list is running gets its status collected, to be returned by runList when
    // the list ends. Any other clip has nobody waiting for its result, so it is settled at once.
    if (p == running)
        status |= s;
    else
        p->settle(s, mixer);
}

// Takes a frame number, a label or a "target:frame" text and returns false when it names nothing.
// Scripts count frames from 1 and the timeline from 0, so "3" goes to frame 2. A text is tried as
// a number first; a label that looks like a number is not reached by name.
bool State::clipGotoValue(Program *p, const Value &frame, bool play) {
    if (!p) return false;
    if (frame.isString()) {
        std::string s = frame.s();
        // "target:frame" or "target:label".
        size_t colon = s.rfind(':');
        if (colon != std::string::npos) {
            p = resolvePath(p, s.substr(0, colon));
            s = s.substr(colon + 1);
            if (!p) return false;
        }
        double n = stringToNumber(s, false);
        if (!std::isnan(n)) {
            clipControl(p, ActionGotoFrame, static_cast<int32_t>(n) - 1, nullptr, play);
        } else {
            if (!p->hasLabel(s.c_str())) return false;
            clipControl(p, ActionGotoFrame, p->findLabel(s.c_str()), nullptr, play);
        }
        return true;
    }
    double n = toNumber(frame);
    if (std::isnan(n)) return false;
    // The value is limited before the cast because a double beyond the integer range has no
    // defined conversion: 3 becomes 2, and 1e12 becomes 999999999.
    clipControl(p, ActionGotoFrame, static_cast<int32_t>(std::max(-1.0, std::min(n, 1e9))) - 1,
                nullptr, play);
    return true;
}

// Only clips made by scripts can be removed this way; the root and those placed by the movie
// itself are left alone. The parent does the removal, by depth.
void State::removeClip(Program *p) {
    if (!p || p == root) return;
    Program *parent = p->clipState().parent;
    if (!parent || !p->clipState().dynamic) return;
    parent->removeScriptClip(p->clipState().depth);
}

// Clips made by scripts are counted in liveClips, which clipMade raises and forget lowers, so
// removing one makes room for another. Reaching the limit halts the script and is reported as the
// limit on objects.
bool State::clipAllowed() {
    if (liveClips < kMaxScriptClips) return true;
    halt(Stop::Objects);
    return false;
}

Program *State::cloneClip(Program *source, const std::string &name, int32_t depth) {
    if (!source || source == root || !clipAllowed()) return nullptr;
    Program *parent = source->clipState().parent;
    if (!parent || !source->clipState().character) return nullptr;
    // A clone is charged one action beyond the one that asked for it.
    if (!budget.takeAction()) return nullptr;
    Program *made = parent->placeScriptClip(source->clipState().character, depth, name.c_str(),
                                            source->placementMatrix());
    // The copy takes over the placement and the colour transform of the source; the variables a
    // script set on the source are not copied.
    if (made && source->clipState().hasCxform) {
        made->clipState().hasCxform = true;
        made->clipState().cxform = source->clipState().cxform;
    }
    return made;
}

// Makes a clip from a character the movie exported by name. The name is looked up under the same
// key form that exportName stores. It returns null when the name is unknown or the character has
// no timeline to run.
Program *State::attachClip(Program *parent, const std::string &id, const std::string &name,
                           int32_t depth) {
    if (!parent || !clipAllowed()) return nullptr;
    auto it = exports.find(key(id));
    if (it == exports.end()) return nullptr;
    Character *character = parent->findCharacter(it->second);
    if (!character || !character->timeline()) return nullptr;
    // The character's init lists must run before the clip exists, so that what they define is in
    // place when the clip starts.
    runInitLists(it->second);
    return parent->placeScriptClip(character, depth, name.c_str(), Matrix{});
}

void State::runInitLists(int32_t spriteId) {
    // The id is entered before the lists run. A list that attaches the same character again
    // therefore finds its work done and does not recurse.
    if (!initDone.insert(spriteId).second) return;
    auto it = initLists.find(spriteId);
    if (it == initLists.end() || !root) return;
    for (const ActionBytes &b : it->second) runList(*root, b, nullptr);
}

}  // namespace avm

// --- The interpreter ---

namespace avm {

struct Frame {
    State &m;
    // Borrowed bytes, like the bodies of functions defined in them: the movie data must outlive
    // every function a script keeps.
    ActionBytes code;
    // The pool is shared with the functions defined in this frame, which go on using it after the
    // frame has ended.
    std::shared_ptr<std::vector<Str>> pool;
    std::vector<Obj *> scope;  // outermost first; the global object is looked at after it
    Obj *thisObj = nullptr;
    Obj *activation = nullptr;  // a function's locals; null at the top level
    Program *target = nullptr;  // the timeline the timeline actions act on
    Program *home = nullptr;    // the timeline the list belongs to
    // registers starts with four entries for a plain action list; StoreRegister enlarges it on
    // demand, and call replaces it for a function that declares its own count.
    std::vector<Value> registers;
    // The size of the shared stack when the frame began. Pops stop there, and whoever started the
    // frame cuts the stack back to it afterwards.
    size_t stackBase = 0;
    Value result;
    bool returned = false;
    Obj *callee = nullptr;

    explicit Frame(State &s) : m(s), registers(4) {}
};

namespace {

class Interpreter {
  public:
    explicit Interpreter(State &s) : m(s) {}
    void execute(Frame &f);

    static std::vector<Value> &stack() {
        // One stack per thread, so nested frames need no stack of their own and a limit on its
        // size covers the whole nest of calls.
        static thread_local std::vector<Value> values;
        return values;
    }

  private:
    State &m;

    // The stack is shared by every frame of the machine on this thread; a frame sees only the
    // values above its base.
    void push(Frame &f, Value v) {
        (void)f;
        // The limit counts the values of all frames together, not those above this frame's base.
        // The value that would pass it is dropped.
        if (static_cast<int64_t>(stack().size()) >= m.budget.getLimits().scriptStackValues) {
            m.halt(Stop::Stack);
            return;
        }
        stack().push_back(std::move(v));
    }
    Value pop(Frame &f) {
        // Reading an empty stack gives undefined and never touches the caller's values below the
        // base.
        if (stack().size() <= f.stackBase) return Value{};
        Value v = std::move(stack().back());
        stack().pop_back();
        return v;
    }
    // The argument count, then as many arguments as the frame's stack holds, first argument first.
    std::vector<Value> popArgs(Frame &f) {
        // The count comes from the script and may be NaN, negative or far too large, so it is
        // brought into range before the cast. The loop also ends at the frame's base, so a false
        // count cannot take the caller's values.
        const double count = m.toNumber(pop(f));
        const size_t c =
            std::isnan(count) || count < 0 ? 0 : static_cast<size_t>(std::min(count, 1e6));
        std::vector<Value> args;
        for (size_t i = 0; i < c && stack().size() > f.stackBase; ++i) args.push_back(pop(f));
        return args;
    }
    Value &top(Frame &f) {
        // Stands in for the top of an empty stack. It is cleared on every use because callers get
        // a reference they could write through.
        static Value none;
        if (stack().size() <= f.stackBase) {
            none = Value{};
            return none;
        }
        return stack().back();
    }
    // Before version 5 a comparison yields the number 1 or 0, afterwards a real boolean; scripts
    // see the difference in typeOf and when the result becomes text.
    Value boolResult(bool b) { return m.version < 5 ? Value::num(b ? 1 : 0) : Value::boolean(b); }

    Obj *targetObj(Frame &f) { return f.target ? m.clipObject(f.target) : nullptr; }
    // Variable lookup along the scope chain, then the global object.
    bool lookup(Frame &f, std::string_view name, Value &out, Obj **where = nullptr);
    Value getVariable(Frame &f, const std::string &name);
    void setVariable(Frame &f, const std::string &name, const Value &v);
    // Splits "path:var" or "a.b.var" into the object and the name; false when the path leads
    // nowhere.
    bool splitPath(Frame &f, const std::string &path, Value &base, std::string &name);
    Value resolveDotted(Frame &f, std::string_view path);
    void defineLocal(Frame &f, const std::string &name, const Value &v);

    void doPush(Frame &f, Operands &in);
    Obj *defineFunction(Frame &f, Operands &in, bool v2, uint32_t &pc);
    void callFrame(Frame &f, const Value &frame);
    // Skips count actions from pc.
    uint32_t skipActions(const Frame &f, uint32_t pc, uint32_t count);
    Value compareLess(const Value &a, const Value &b, bool swap);
    bool looseEquals(const Value &a, const Value &b);
    bool strictEquals(const Value &a, const Value &b);
    void doAdd2(Frame &f);
    void getUrl(const std::string &url, const std::string &target, uint32_t method, Frame &f);
};

bool Interpreter::lookup(Frame &f, std::string_view name, Value &out, Obj **where) {
    // Searches from the innermost scope outwards, so a local hides a clip variable and a With
    // object hides both. Null entries come from a With on undefined or a target that was not
    // found. where receives the scope object searched, which may only inherit the name.
    for (size_t i = f.scope.size(); i-- > 0;) {
        Obj *o = f.scope[i];
        if (!o) continue;
        if (o->kind == Kind::Clip) {
            // A function can outlive the clip it was defined in; its scope then still has the
            // clip's object, without a clip behind it.
            if (!o->clip) continue;
            if (!name.empty() && name[0] == '_' && State::clipPropertyIndex(name) >= 0) {
                out = m.get(o, name);
                if (where) *where = o;
                return true;
            }
            // get answers undefined both for a missing name and for a variable holding undefined,
            // so the presence is tested first; without this the search would stop at the first
            // clip.
            if (m.find(o, name) || m.findChild(o->clip, name)) {
                out = m.get(o, name);
                if (where) *where = o;
                return true;
            }
            continue;
        }
        if (Prop *p = m.find(o, name)) {
            out = p->getter ? m.call(p->getter, Value::obj(o), Args{}) : p->value;
            if (where) *where = o;
            return true;
        }
    }
    if (Prop *p = m.find(m.global, name)) {
        out = p->value;
        if (where) *where = m.global;
        return true;
    }
    return false;
}

Value Interpreter::resolveDotted(Frame &f, std::string_view path) {
    size_t at = 0;
    Value v;
    bool first = true;
    int guard = 0;
    // The first part is looked up as a variable or a special word, each later part as a member of
    // the value before it: for "a.b.c", a comes from the scope, then b from a, then c from b. A
    // missing part gives undefined, and the members of undefined are undefined too, so the rest of
    // the walk needs no test.
    while (at <= path.size() && guard++ < 256) {
        size_t next = path.find('.', at);
        if (next == std::string_view::npos) next = path.size();
        std::string_view part = path.substr(at, next - at);
        at = next + 1;
        if (first) {
            first = false;
            const std::string k = fold(part);
            if (k == "this")
                v = f.thisObj ? Value::obj(f.thisObj) : Value::obj(targetObj(f));
            else if (k == "_root" || k == "_level0")
                v = Value::obj(m.clipObject(m.root));
            else if (k == "_global")
                v = Value::obj(m.global);
            else if (k == "_parent")
                v = f.target && f.target->clipState().parent
                        ? Value::obj(m.clipObject(f.target->clipState().parent))
                        : Value{};
            else if (!lookup(f, part, v))
                v = Value{};
        } else {
            v = m.getMember(v, part);
        }
        if (next == path.size()) break;
    }
    return v;
}

bool Interpreter::splitPath(Frame &f, const std::string &path, Value &base, std::string &name) {
    // The last colon separates clip path and variable: "/a/b:x" gives the clip b and the name "x".
    // A path with slashes but no colon names a clip only and leaves name empty, which getVariable
    // takes to mean the clip itself.
    size_t colon = path.rfind(':');
    size_t slash = path.find('/');
    if (colon != std::string::npos || slash != std::string::npos) {
        std::string clipPath = colon != std::string::npos ? path.substr(0, colon) : path;
        name = colon != std::string::npos ? path.substr(colon + 1) : "";
        // "a.b:c" names the clip with dots.
        Program *p = m.resolvePath(f.target, clipPath);
        if (!p) return false;
        base = Value::obj(m.clipObject(p));
        return true;
    }
    size_t dot = path.rfind('.');
    // A dot at either end leaves no base or no name to split off.
    if (dot == std::string::npos || dot == 0 || dot + 1 == path.size()) return false;
    base = resolveDotted(f, std::string_view(path).substr(0, dot));
    name = path.substr(dot + 1);
    return true;
}

Value Interpreter::getVariable(Frame &f, const std::string &name) {
    // The special words are compared folded and come before any variable, so a script cannot hide
    // them. A name with a separator is then tried as a path, and one that leads nowhere is looked
    // up as an ordinary variable after all.
    const std::string k = fold(name);
    if (k == "this") return f.thisObj ? Value::obj(f.thisObj) : Value::obj(targetObj(f));
    if (k == "_root" || k == "_level0") return Value::obj(m.clipObject(m.root));
    if (k == "_global") return Value::obj(m.global);
    if (k == "_parent")
        return f.target && f.target->clipState().parent
                   ? Value::obj(m.clipObject(f.target->clipState().parent))
                   : Value{};
    if (name.find_first_of(":/.") != std::string::npos) {
        Value base;
        std::string member;
        if (splitPath(f, name, base, member)) {
            // A path that names a clip and no variable evaluates to that clip.
            if (member.empty()) return base;
            return m.getMember(base, member);
        }
        // A slash path to a clip, or a name that only looks like a path.
        if (Program *p = m.resolvePath(f.target, name)) return Value::obj(m.clipObject(p));
    }
    Value v;
    if (lookup(f, name, v)) return v;
    return Value{};
}

void Interpreter::setVariable(Frame &f, const std::string &name, const Value &v) {
    if (name.find_first_of(":/.") != std::string::npos) {
        Value base;
        std::string member;
        // Once the path splits, the assignment is finished, even if the base turned out to be no
        // object and the value was dropped. It must not fall through and create a variable with
        // dots in its name.
        if (splitPath(f, name, base, member)) {
            if (!member.empty()) m.setMember(base, member, v);
            return;
        }
    }
    // An existing variable on the scope chain takes the value; otherwise the timeline does.
    for (size_t i = f.scope.size(); i-- > 0;) {
        Obj *o = f.scope[i];
        if (!o || (o->kind == Kind::Clip && !o->clip)) continue;
        // Clip properties such as _x are not in the property table, so find would miss them and
        // the search would go on to an outer scope.
        if (o->kind == Kind::Clip && !name.empty() && name[0] == '_' &&
            State::clipPropertyIndex(name) >= 0) {
            m.set(o, name, v);
            return;
        }
        if (m.find(o, name)) {
            m.set(o, name, v);
            return;
        }
    }
    // No scope knows the name, so the innermost live clip gets a new variable. A function that
    // assigns an undeclared name thus creates it on its timeline and not among its locals.
    for (size_t i = f.scope.size(); i-- > 0;) {
        Obj *o = f.scope[i];
        if (o && o->kind == Kind::Clip && o->clip) {
            m.set(o, name, v);
            return;
        }
    }
    if (Obj *t = targetObj(f)) m.set(t, name, v);
}

// Inside a function the value goes straight into the activation object, hiding any outer variable
// of that name. At the top level there are no locals and this is an ordinary assignment.
void Interpreter::defineLocal(Frame &f, const std::string &name, const Value &v) {
    if (f.activation)
        m.put(f.activation, name, v);
    else
        setVariable(f, name, v);
}

void Interpreter::doPush(Frame &f, Operands &in) {
    // One push action carries any number of values, each a type byte and its data. Reading stops
    // early when the script is halted, so a full stack is not pushed at again and again.
    while (in.at < in.length && !m.stopping()) {
        const uint32_t type = in.u8();
        switch (type) {
            case 0:
                push(f, m.strValue(in.str()));
                break;
            case 1: {
                uint32_t bits = in.u32();
                float v;
                // The bits are copied rather than cast through a pointer, which alignment and
                // aliasing rules would forbid. Every number is kept as a double from here on.
                std::memcpy(&v, &bits, 4);
                push(f, Value::num(v));
                break;
            }
            case 2:
                push(f, Value::null());
                break;
            case 3:
                push(f, Value{});
                break;
            case 4: {
                uint32_t r = in.u8();
                // A register the frame does not have reads as undefined.
                push(f, r < f.registers.size() ? f.registers[r] : Value{});
                break;
            }
            case 5:
                push(f, Value::boolean(in.u8() != 0));
                break;
            case 6: {
                // The high word first, each word little-endian.
                uint64_t hi = in.u32();
                // This must stay a separate statement after hi, as each read moves the position.
                // The number 1.0 is stored as 00 00 F0 3F 00 00 00 00: hi is 0x3FF00000 and lo is
                // 0.
                uint64_t lo = in.u32();
                uint64_t bits = hi << 32 | lo;
                double v;
                std::memcpy(&v, &bits, 8);
                push(f, Value::num(v));
                break;
            }
            case 7:
                // The cast makes the 32 bits signed, so FF FF FF FF pushes -1.
                push(f, Value::num(static_cast<int32_t>(in.u32())));
                break;
            case 8:
            case 9: {
                uint32_t i = type == 8 ? in.u8() : in.u16();
                // Pool entries share their string with the pushed value, so repeated pushes are
                // not charged for new string bytes. Without a pool, or past its end, the value is
                // undefined.
                if (f.pool && i < f.pool->size())
                    push(f, Value::str((*f.pool)[i]));
                else
                    push(f, Value{});
                break;
            }
            default:
                // An unknown type ends the push: its size is not known.
                in.at = in.length;
                break;
        }
    }
}

Obj *Interpreter::defineFunction(Frame &f, Operands &in, bool v2, uint32_t &pc) {
    // Reads the header from the operands and takes the body from the code that follows the action.
    // The caller passes its own position, which is moved behind the body so that defining the
    // function does not run it.
    auto fn = std::make_unique<ScriptFn>();
    fn->v2 = v2;
    fn->name = in.str();
    uint32_t count = in.u16();
    if (v2) {
        fn->registerCount = static_cast<uint8_t>(in.u8());
        fn->flags2 = static_cast<uint16_t>(in.u16());
    }
    // The count is not trusted by itself: the loop also ends with the operands. params and
    // paramRegisters grow together, since call uses one index for both; 0 means the parameter has
    // no register.
    for (uint32_t i = 0; i < count && in.at < in.length; ++i) {
        if (v2)
            fn->paramRegisters.push_back(static_cast<uint8_t>(in.u8()));
        else
            fn->paramRegisters.push_back(0);
        fn->params.push_back(in.str());
    }
    uint32_t size = in.u16();
    // pc never passes the end of the code, so the subtraction cannot wrap. A body said to be
    // longer than the rest of the list is cut to it.
    if (size > f.code.length - pc) size = f.code.length - pc;
    fn->body = ActionBytes{f.code.bytes + pc, size};
    pc += size;
    // The function keeps the scope chain by copy, so it still reaches the locals of the function
    // around it after that one has returned. The timeline is the target at the time of the
    // definition.
    fn->scope = f.scope;
    fn->pool = f.pool;
    fn->timeline = f.target;
    Obj *o = m.make(Kind::Function, m.functionProto);
    o->script = std::move(fn);
    return o;
}

// Returns the position after count whole actions, for the waits that skip what follows. Codes from
// 0x80 on carry a 16-bit length and that many bytes; shorter ones are one byte. Over 06 81 02 00
// 05 00 07, a count of 2 moves from 0 to 1 and then to 6. An end marker or a cut-off action gives
// the end of the list.
uint32_t Interpreter::skipActions(const Frame &f, uint32_t pc, uint32_t count) {
    const unsigned char *b = f.code.bytes;
    const uint32_t n = f.code.length;
    for (uint32_t i = 0; i < count && pc < n; ++i) {
        uint8_t code = b[pc++];
        if (code == 0) return n;
        if (code >= 0x80) {
            if (n - pc < 2) return n;
            uint32_t len = b[pc] | b[pc + 1] << 8;
            pc += 2;
            if (len > n - pc) return n;
            pc += len;
        }
    }
    return pc;
}

Value Interpreter::compareLess(const Value &a0, const Value &b0, bool swap) {
    // Returns true, false or undefined (a NaN took part).
    Value a = m.toPrimitive(swap ? b0 : a0, false);
    Value b = m.toPrimitive(swap ? a0 : b0, false);
    if (a.isString() && b.isString()) return Value::boolean(a.s() < b.s());
    double x = m.toNumber(a), y = m.toNumber(b);
    if (std::isnan(x) || std::isnan(y)) return Value{};
    return Value::boolean(x < y);
}

bool Interpreter::strictEquals(const Value &a, const Value &b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case Type::Undefined:
        case Type::Null:
            return true;
        case Type::Boolean:
            return a.flag == b.flag;
        case Type::Number:
            // NaN differs from itself here, as in any floating-point comparison.
            return a.number == b.number;
        case Type::String:
            return a.s() == b.s();
        case Type::Object:
            return a.object == b.object;
    }
    return false;
}

// Equality with conversion. Booleans turn into numbers and objects into primitives, one side at a
// time, until the types allow a direct comparison: true == "1" becomes 1 == "1" and then 1 == 1.
// Undefined and null equal each other and nothing else.
bool Interpreter::looseEquals(const Value &a, const Value &b) {
    if (a.type == b.type) {
        if (a.type == Type::Object && a.object->kind == Kind::Clip && b.object->kind == Kind::Clip)
            return a.object->clip == b.object->clip;
        return strictEquals(a, b);
    }
    if (a.isNullish() && b.isNullish()) return true;
    if (a.isNullish() || b.isNullish()) return false;
    if (a.isNumber() && b.isString()) return a.number == m.toNumber(b);
    if (a.isString() && b.isNumber()) return m.toNumber(a) == b.number;
    if (a.type == Type::Boolean) return looseEquals(Value::num(a.flag ? 1 : 0), b);
    if (b.type == Type::Boolean) return looseEquals(a, Value::num(b.flag ? 1 : 0));
    if (a.isObject() && !b.isObject()) return looseEquals(m.toPrimitive(a, false), b);
    if (b.isObject() && !a.isObject()) return looseEquals(a, m.toPrimitive(b, false));
    return false;
}

void Interpreter::doAdd2(Frame &f) {
    // The right operand was pushed last and so comes off first. Both are reduced to primitives
    // before the choice is made: "1" and 2 join to "12", and 1 and 2 add up to 3.
    Value b = pop(f), a = pop(f);
    Value pa = m.toPrimitive(a, false), pb = m.toPrimitive(b, false);
    if (pa.isString() || pb.isString())
        push(f, m.strValue(m.toString(pa) + m.toString(pb)));
    else
        push(f, Value::num(m.toNumber(pa) + m.toNumber(pb)));
}

void Interpreter::getUrl(const std::string &url, const std::string &target, uint32_t method,
                         Frame &f) {
    (void)method;
    (void)f;
    if (!m.root) return;
    // requestUrl is given pointers into m.urls rather than into the arguments, which belong to the
    // action and end with it. Equal texts share one entry.
    auto u = m.urls.insert(url).first;
    auto t = m.urls.insert(target).first;
    m.root->requestUrl(u->c_str(), t->c_str());
}

void Interpreter::callFrame(Frame &f, const Value &frame) {
    // Runs the action lists of another frame without moving the playhead. The frame is given as a
    // number from 1 or as a label, with an optional "path:" before it; one that does not exist is
    // ignored.
    Program *p = f.target;
    std::string s = frame.isString() ? frame.s() : m.toString(frame);
    size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        p = m.resolvePath(f.target, s.substr(0, colon));
        s = s.substr(colon + 1);
    }
    if (!p) return;
    int32_t index;
    double n = m.stringToNumber(s, false);
    if (!std::isnan(n))
        index = static_cast<int32_t>(n) - 1;
    else if (p->hasLabel(s.c_str()))
        index = p->findLabel(s.c_str());
    else
        return;
    if (m.callDepth >= m.budget.getLimits().scriptCallDepth) {
        m.halt(Stop::CallDepth);
        return;
    }
    std::vector<ActionBytes> lists;
    p->frameActionLists(index, lists);
    ++m.callDepth;
    // Each list gets a frame of its own with the called clip as target and scope, so it shares
    // neither registers nor locals with the caller, and what it leaves on the stack is cut off.
    for (const ActionBytes &b : lists) {
        Frame inner(m);
        inner.code = b;
        inner.target = inner.home = p;
        inner.scope.push_back(m.clipObject(p));
        inner.stackBase = stack().size();
        execute(inner);
        stack().resize(inner.stackBase);
    }
    --m.callDepth;
}

void Interpreter::execute(Frame &f) {
    const unsigned char *b = f.code.bytes;
    const uint32_t n = f.code.length;
    uint32_t pc = 0;
    // The part of the code in which one With object is on the scope chain, and the length the
    // chain had before it.
    struct WithBlock {
        uint32_t start, end;
        size_t scopeSize;
    };
    std::vector<WithBlock> withs;
    while (pc < n && !m.stopping() && !f.returned) {
        // Checked before each action instead of at the end of the block, because a jump can leave
        // it in either direction. Several nested blocks may end at the same place, hence the loop.
        while (!withs.empty() && (pc >= withs.back().end || pc < withs.back().start)) {
            f.scope.resize(withs.back().scopeSize);
            withs.pop_back();
        }
        // Charged before the action runs, so a loop without an end stops when the movie's
        // allowance is used up.
        if (!m.budget.takeAction()) {
            m.halt(Stop::Actions);
            break;
        }
        const uint8_t code = b[pc++];
        if (code == 0) break;
        Operands in;
        if (code >= 0x80) {
            if (n - pc < 2) break;
            uint32_t len = b[pc] | b[pc + 1] << 8;
            pc += 2;
            // A length that reaches past the list ends it, so the operands always lie wholly
            // inside the code.
            if (len > n - pc) break;
            in.p = b + pc;
            in.length = len;
            // Moved past the operands before the action runs: jumps and skips count from the next
            // action, and unknown actions need no code of their own.
            pc += len;
        }
        switch (code) {
            // --- Timeline ---
            case ActionNextFrame:
            case ActionPreviousFrame:
            case ActionPlay:
            case ActionStop:
                m.clipControl(f.target, code, 0, nullptr, false);
                break;
            case ActionToggleQuality:
                if (m.qualityToggle) m.qualityToggle(m.qualityData);
                break;
            case ActionStopSounds:
                if (m.mixer) m.mixer->stopSounds();
                break;
            case ActionGotoFrame:
                // The frame in this action already counts from 0, unlike the one GotoFrame2 takes
                // from the stack.
                m.clipControl(f.target, ActionGotoFrame, static_cast<int32_t>(in.u16()), nullptr,
                              false);
                break;
            case ActionGetURL: {
                std::string url = in.str();
                std::string target = in.str();
                getUrl(url, target, 0, f);
                break;
            }
            case ActionWaitForFrame: {
                uint32_t frame = in.u16();
                uint32_t skip = in.u8();
                // The skip is taken when the frame lies beyond the clip's last one or there is no
                // target. Frames count from 0 here, so frame 10 of a 10-frame clip skips.
                if (!f.target || static_cast<int32_t>(frame) >= f.target->getFrameCount())
                    pc = skipActions(f, pc, skip);
                break;
            }
            case 0x8D: {  // WaitForFrame2
                uint32_t skip = in.u8();
                Value frame = pop(f);
                Program *p = f.target;
                double fn = m.toNumber(frame);
                // The frame from the stack counts from 1, so here the last frame itself still
                // passes.
                if (!p || std::isnan(fn) || fn > p->getFrameCount()) pc = skipActions(f, pc, skip);
                break;
            }
            case ActionSetTarget: {
                std::string path = in.str();
                // Paths start from the timeline the list belongs to and not from the present
                // target, so that two targets in a row do not add up. An empty path returns home.
                Program *p = path.empty() ? f.home : m.resolvePath(f.home, path);
                f.target = p;
                // At the top level the first scope entry is the target clip, so plain variable
                // names have to follow the new target. In a function the scope chain belongs to
                // its definition and stays.
                if (!f.activation && !f.scope.empty()) f.scope[0] = p ? m.clipObject(p) : nullptr;
                break;
            }
            case 0x20: {  // SetTarget2
                Value v = pop(f);
                Program *p = m.clipOf(v);
                if (!p) {
                    std::string path = m.toString(v);
                    p = path.empty() ? f.home : m.resolvePath(f.home, path);
                }
                f.target = p;
                if (!f.activation && !f.scope.empty()) f.scope[0] = p ? m.clipObject(p) : nullptr;
                break;
            }
            case ActionGoToLabel: {
                std::string label = in.str();
                if (f.target && f.target->hasLabel(label.c_str()))
                    m.clipControl(f.target, ActionGotoFrame, f.target->findLabel(label.c_str()),
                                  nullptr, false);
                break;
            }
            case 0x9F: {  // GotoFrame2
                uint32_t flags = in.u8();
                // The bias is present in the operands only when its flag is set.
                int32_t bias = flags & 0x02 ? static_cast<int32_t>(in.u16()) : 0;
                Value frame = pop(f);
                // Only a number can be shifted; a label or a path is passed on untouched.
                if (bias && frame.isNumber()) frame = Value::num(frame.number + bias);
                m.clipGotoValue(f.target, frame, flags & 0x01);
                break;
            }
            case 0x9A: {  // GetURL2
                uint32_t method = in.u8();
                Value target = pop(f);
                Value url = pop(f);
                std::string t = m.toString(target);
                if (Program *p = m.clipOf(target)) t = m.targetPath(p);
                getUrl(m.toString(url), t, method, f);
                break;
            }
            case 0x9E: {  // Call
                Value frame = pop(f);
                callFrame(f, frame);
                break;
            }

            // --- Stack, arithmetic and logic ---
            case 0x96:
                doPush(f, in);
                break;
            case 0x17:
                pop(f);
                break;
            case 0x0A: {
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                push(f, Value::num(x + y));
                break;
            }
            case 0x0B: {
                // Here and in the other two-operand actions y is taken off first because it was
                // pushed last. The declaration must keep this order: pushing 5 and then 3 gives 5
                // - 3.
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                push(f, Value::num(x - y));
                break;
            }
            case 0x0C: {
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                push(f, Value::num(x * y));
                break;
            }
            case 0x0D: {
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                // Before version 5 a division by zero gives this text; later versions give an
                // infinity, or NaN for 0 / 0.
                if (y == 0 && m.version < 5)
                    push(f, m.strValue("#ERROR#"));
                else
                    push(f, Value::num(x / y));
                break;
            }
            case 0x0E: {  // Equals
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                push(f, boolResult(x == y));
                break;
            }
            case 0x0F: {  // Less
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                push(f, boolResult(x < y));
                break;
            }
            case 0x10: {  // And
                bool y = m.toBoolean(pop(f)), x = m.toBoolean(pop(f));
                push(f, boolResult(x && y));
                break;
            }
            case 0x11: {  // Or
                bool y = m.toBoolean(pop(f)), x = m.toBoolean(pop(f));
                push(f, boolResult(x || y));
                break;
            }
            case 0x12:  // Not
                push(f, boolResult(!m.toBoolean(pop(f))));
                break;
            case 0x13: {  // StringEquals
                std::string y = m.toString(pop(f)), x = m.toString(pop(f));
                push(f, boolResult(x == y));
                break;
            }
            case 0x14:    // StringLength
            case 0x31: {  // MBStringLength
                Value v = m.strValue(m.toString(pop(f)));
                // The plain form counts bytes and the multi-byte form characters: "é" has length 2
                // with the first and 1 with the second.
                push(f, code == 0x31 ? m.getMember(v, "length")
                                     : Value::num(static_cast<double>(v.s().size())));
                break;
            }
            case 0x15:    // StringExtract
            case 0x35: {  // MBStringExtract
                double count = m.toNumber(pop(f));
                double index = m.toNumber(pop(f));
                std::string s = m.toString(pop(f));
                if (std::isnan(count) || std::isnan(index)) {
                    push(f, m.strValue(""));
                    break;
                }
                // Positions count from 1, and one below that is taken as 1. From "hello", index 2
                // and count 3 give "ell". A negative count takes everything up to the end.
                double start = std::max(0.0, index - 1);
                if (start >= static_cast<double>(s.size())) {
                    push(f, m.strValue(""));
                    break;
                }
                double len = count < 0 ? static_cast<double>(s.size()) : count;
                // The limit on len keeps the cast defined for a huge count; substr itself stops at
                // the end of the text.
                push(f, m.strValue(s.substr(static_cast<size_t>(start),
                                            static_cast<size_t>(std::min(len, 4e9)))));
                break;
            }
            case 0x29: {  // StringLess
                std::string y = m.toString(pop(f)), x = m.toString(pop(f));
                push(f, boolResult(x < y));
                break;
            }
            case 0x68: {  // StringGreater
                std::string y = m.toString(pop(f)), x = m.toString(pop(f));
                push(f, boolResult(x > y));
                break;
            }
            case 0x21: {  // StringAdd
                std::string y = m.toString(pop(f)), x = m.toString(pop(f));
                push(f, m.strValue(x + y));
                break;
            }
            case 0x18: {  // ToInteger
                double v = m.toNumber(pop(f));
                push(f, Value::num(std::isnan(v) ? 0 : std::trunc(v)));
                break;
            }
            case 0x32:    // CharToAscii
            case 0x36: {  // MBCharToAscii
                std::string s = m.toString(pop(f));
                uint32_t c = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
                if (code == 0x36 && c >= 0xC0 && s.size() >= 2) {
                    // The first byte tells how many follow, and the mask leaves its payload bits.
                    // For E2 82 AC, extra is 2, c becomes 2, then 0x82 and finally 0x20AC. A text
                    // that breaks off early uses the bytes it has.
                    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                    c &= 0x3Fu >> extra;
                    for (int i = 1; i <= extra && i < static_cast<int>(s.size()); ++i)
                        c = c << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
                }
                push(f, Value::num(c));
                break;
            }
            case 0x33:    // AsciiToChar
            case 0x37: {  // MBAsciiToChar
                uint32_t c = static_cast<uint32_t>(m.toInt32(pop(f)));
                std::string s;
                if (code == 0x33 || c < 0x80) {
                    s.push_back(static_cast<char>(c & 0xFF));
                } else if (c < 0x800) {
                    s.push_back(static_cast<char>(0xC0 | c >> 6));
                    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                } else {
                    // Keeps the three-byte form sufficient: codes above 0xFFFF lose their upper
                    // bits. 0x20AC is written as E2 82 AC.
                    c &= 0xFFFF;
                    s.push_back(static_cast<char>(0xE0 | c >> 12));
                    s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
                    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
                }
                push(f, m.strValue(s));
                break;
            }
            case 0x99: {  // Jump
                // The offset is signed and counts from the action after the jump. With pc at 10,
                // -5 continues at 5. The sum is made in 64 bits so that a target before the start
                // shows up as negative; the end itself is allowed and finishes the list.
                int32_t offset = static_cast<int16_t>(in.u16());
                int64_t to = static_cast<int64_t>(pc) + offset;
                if (to < 0 || to > n) return;
                pc = static_cast<uint32_t>(to);
                break;
            }
            case 0x9D: {  // If
                int32_t offset = static_cast<int16_t>(in.u16());
                // The condition is taken off the stack whether or not the jump is made.
                if (m.toBoolean(pop(f))) {
                    int64_t to = static_cast<int64_t>(pc) + offset;
                    if (to < 0 || to > n) return;
                    pc = static_cast<uint32_t>(to);
                }
                break;
            }

            // --- Variables and clips ---
            case 0x1C: {  // GetVariable
                std::string name = m.toString(pop(f));
                push(f, getVariable(f, name));
                break;
            }
            case 0x1D: {  // SetVariable
                Value v = pop(f);
                std::string name = m.toString(pop(f));
                setVariable(f, name, v);
                break;
            }
            case 0x22: {  // GetProperty
                int32_t index = m.toInt32(pop(f));
                Value target = pop(f);
                Program *p = m.clipOf(target);
                if (!p) {
                    std::string path = m.toString(target);
                    // An empty path means the current target, unlike SetTarget, where it means
                    // home.
                    p = path.empty() ? f.target : m.resolvePath(f.target, path);
                }
                push(f, p ? m.clipProperty(p, index) : Value{});
                break;
            }
            case 0x23: {  // SetProperty
                Value v = pop(f);
                int32_t index = m.toInt32(pop(f));
                Value target = pop(f);
                Program *p = m.clipOf(target);
                if (!p) {
                    std::string path = m.toString(target);
                    p = path.empty() ? f.target : m.resolvePath(f.target, path);
                }
                if (p) m.setClipProperty(p, index, v);
                break;
            }
            case 0x24: {  // CloneSprite
                // Script depths lie 16384 above the file's on the display list.
                int32_t depth = static_cast<int32_t>(
                    std::clamp<int64_t>(int64_t{m.toInt32(pop(f))} + 16384, INT32_MIN, INT32_MAX));
                std::string name = m.toString(pop(f));
                Value source = pop(f);
                Program *p = m.clipOf(source);
                if (!p) p = m.resolvePath(f.target, m.toString(source));
                m.cloneClip(p, name, depth);
                break;
            }
            case 0x25: {  // RemoveSprite
                Value v = pop(f);
                Program *p = m.clipOf(v);
                if (!p) p = m.resolvePath(f.target, m.toString(v));
                m.removeClip(p);
                break;
            }
            case 0x26: {  // Trace: undefined reads as its name, whatever the version
                Value v = pop(f);
                m.traceText(v.isUndefined() ? "undefined" : m.toString(v));
                break;
            }
            case 0x27: {  // StartDrag
                Value target = pop(f);
                bool lock = m.toBoolean(pop(f));
                bool constrained = m.toBoolean(pop(f));
                // The four limits are on the stack only when the flag says so. They are taken off
                // to keep the stack level, and their values are not used.
                if (constrained) {
                    pop(f);
                    pop(f);
                    pop(f);
                    pop(f);
                }
                Program *p = m.clipOf(target);
                if (!p) p = m.resolvePath(f.target, m.toString(target));
                m.dragged = p;
                m.dragLock = lock;
                if (p && !lock) {
                    const Matrix pm = p->placementMatrix();
                    m.dragDX = pm.tx - m.mouseX;
                    m.dragDY = pm.ty - m.mouseY;
                } else {
                    m.dragDX = m.dragDY = 0;
                }
                break;
            }
            case 0x28:  // EndDrag
                m.dragged = nullptr;
                break;
            case 0x30: {  // RandomNumber
                int32_t most = m.toInt32(pop(f));
                // For 5 the result is a whole number from 0 to 4, as randomUnit stays below 1.
                // Zero and negative limits give 0.
                push(f, Value::num(most > 0 ? std::floor(m.randomUnit() * most) : 0));
                break;
            }
            case 0x34:  // GetTime
                // Milliseconds since the first tick, so the clock stands still within one tick.
                push(f, Value::num(m.nowMs - m.startMs));
                break;

            // --- Version 5 and 6 ---
            case 0x88: {  // ConstantPool
                uint32_t count = in.u16();
                // A new pool is made rather than the old one refilled, because functions defined
                // earlier still hold the old one and their indexes refer to it.
                auto pool = std::make_shared<std::vector<Str>>();
                for (uint32_t i = 0; i < count && in.at < in.length; ++i)
                    pool->push_back(m.makeStr(in.str()));
                f.pool = pool;
                break;
            }
            case 0x87: {  // StoreRegister
                uint32_t r = in.u8();
                // r comes from one byte, so the frame never grows beyond 256 registers.
                if (r >= f.registers.size() && r < 256) f.registers.resize(r + 1);
                // Copies the top value and leaves it on the stack.
                if (r < f.registers.size()) f.registers[r] = top(f);
                break;
            }
            case 0x4C: {  // PushDuplicate
                Value v = top(f);
                push(f, v);
                break;
            }
            case 0x4D: {  // StackSwap
                Value y = pop(f), x = pop(f);
                push(f, y);
                push(f, x);
                break;
            }
            case 0x3F: {  // Modulo
                double y = m.toNumber(pop(f)), x = m.toNumber(pop(f));
                // The result has the sign of the left side: -7 modulo 3 is -1. A right side of 0
                // gives NaN.
                push(f, Value::num(std::fmod(x, y)));
                break;
            }
            case 0x47:
                doAdd2(f);
                break;
            case 0x48: {  // Less2
                Value y = pop(f), x = pop(f);
                push(f, compareLess(x, y, false));
                break;
            }
            case 0x67: {  // Greater
                Value y = pop(f), x = pop(f);
                push(f, compareLess(x, y, true));
                break;
            }
            case 0x49: {  // Equals2
                Value y = pop(f), x = pop(f);
                push(f, Value::boolean(looseEquals(x, y)));
                break;
            }
            case 0x66: {  // StrictEquals
                Value y = pop(f), x = pop(f);
                push(f, Value::boolean(strictEquals(x, y)));
                break;
            }
            case 0x4A:  // ToNumber
                push(f, Value::num(m.toNumber(pop(f))));
                break;
            case 0x4B:  // ToString
                push(f, m.strValue(m.toString(pop(f))));
                break;
            case 0x44:  // TypeOf
                push(f, m.strValue(m.typeOf(pop(f))));
                break;
            case 0x50:
                push(f, Value::num(m.toNumber(pop(f)) + 1));
                break;
            case 0x51:
                push(f, Value::num(m.toNumber(pop(f)) - 1));
                break;
            case 0x60:
            case 0x61:
            case 0x62:
            case 0x63:
            case 0x64:
            case 0x65: {
                int32_t y = m.toInt32(pop(f)), x = m.toInt32(pop(f));
                double r = 0;
                switch (code) {
                    case 0x60:
                        r = x & y;
                        break;
                    case 0x61:
                        r = x | y;
                        break;
                    case 0x62:
                        r = x ^ y;
                        break;
                    case 0x63:
                        // Shifted as unsigned because a left shift into the sign bit is not
                        // reliably defined for signed numbers. The count uses its lowest five
                        // bits, so a shift by 33 is one by 1.
                        r = static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31));
                        break;
                    case 0x64:
                        // This shift keeps the sign: -8 by 1 gives -4.
                        r = x >> (y & 31);
                        break;
                    default:
                        // This one fills with zeros and its result stays unsigned: -1 shifted by 0
                        // is 4294967295.
                        r = static_cast<uint32_t>(x) >> (y & 31);
                        break;
                }
                push(f, Value::num(r));
                break;
            }
            case 0x3C: {  // DefineLocal
                Value v = pop(f);
                std::string name = m.toString(pop(f));
                defineLocal(f, name, v);
                break;
            }
            case 0x41: {  // DefineLocal2
                std::string name = m.toString(pop(f));
                if (f.activation) {
                    // A declaration without a value must not wipe out a variable that is there
                    // already; only a missing one is created, as undefined.
                    if (!m.findOwn(f.activation, name)) m.put(f.activation, name, Value{});
                } else if (Obj *t = targetObj(f)) {
                    if (!m.findOwn(t, name)) m.put(t, name, Value{});
                }
                break;
            }
            case 0x3A: {  // Delete
                std::string name = m.toString(pop(f));
                Value base = pop(f);
                push(f, Value::boolean(base.isObject() && m.remove(base.object, name)));
                break;
            }
            case 0x3B: {  // Delete2
                std::string name = m.toString(pop(f));
                Obj *where = nullptr;
                Value ignored;
                bool done = false;
                // remove looks at own properties only, so a name the scope object merely inherits
                // is found here but not deleted, and the result is false.
                if (lookup(f, name, ignored, &where) && where) done = m.remove(where, name);
                push(f, Value::boolean(done));
                break;
            }
            case 0x4E: {  // GetMember
                Value name = pop(f);
                Value base = pop(f);
                push(f, m.getMember(base, m.toString(name)));
                break;
            }
            case 0x4F: {  // SetMember
                Value v = pop(f);
                Value name = pop(f);
                Value base = pop(f);
                m.setMember(base, m.toString(name), v);
                break;
            }
            case 0x42: {  // InitArray
                double count = m.toNumber(pop(f));
                Obj *a = m.makeArray();
                size_t c =
                    std::isnan(count) || count < 0 ? 0 : static_cast<size_t>(std::min(count, 1e7));
                // The value on top is element 0, so elements are pushed in reverse before this
                // action.
                for (size_t i = 0; i < c && stack().size() > f.stackBase; ++i)
                    a->elements.push_back(pop(f));
                push(f, Value::obj(a));
                break;
            }
            case 0x43: {  // InitObject
                double count = m.toNumber(pop(f));
                Obj *o = m.makeObject();
                size_t c =
                    std::isnan(count) || count < 0 ? 0 : static_cast<size_t>(std::min(count, 1e7));
                // Each turn takes a value and then its name. Through set, a name such as __proto__
                // has its usual effect.
                for (size_t i = 0; i < c && stack().size() > f.stackBase; ++i) {
                    Value v = pop(f);
                    std::string name = m.toString(pop(f));
                    m.set(o, name, v);
                }
                push(f, Value::obj(o));
                break;
            }
            case 0x3D: {  // CallFunction
                std::string name = m.toString(pop(f));
                std::vector<Value> args = popArgs(f);
                Value fn = getVariable(f, name);
                Value r;
                if (m.isCallable(fn)) {
                    Value self = f.thisObj ? Value::obj(f.thisObj) : Value::obj(targetObj(f));
                    if (fn.object->script && !f.activation) self = Value::obj(targetObj(f));
                    Frame *saved = m.current;
                    m.current = &f;
                    // With no object given, call uses the clip of the function's own timeline as
                    // "this".
                    r = m.call(fn.object, Value::undefined(), Args{args.data(), args.size()});
                    m.current = saved;
                    (void)self;
                }
                push(f, r);
                break;
            }
            case 0x52: {  // CallMethod
                Value name = pop(f);
                Value base = pop(f);
                std::vector<Value> args = popArgs(f);
                Value r;
                Frame *saved = m.current;
                m.current = &f;
                // An undefined or empty name means that the value in base is itself the function
                // to call.
                if (name.isUndefined() || (name.isString() && name.s().empty())) {
                    if (m.isCallable(base))
                        r = m.call(base.object, Value::undefined(), Args{args.data(), args.size()});
                } else {
                    // The receiver is passed along with the name, so inside the method "this" is
                    // the object it was fetched from.
                    r = m.callMethod(base, m.toString(name), Args{args.data(), args.size()});
                }
                m.current = saved;
                push(f, r);
                break;
            }
            case 0x40: {  // NewObject
                std::string name = m.toString(pop(f));
                std::vector<Value> args = popArgs(f);
                Value fn = getVariable(f, name);
                Frame *saved = m.current;
                m.current = &f;
                Value r = m.isCallable(fn) ? m.construct(fn.object, Args{args.data(), args.size()})
                                           : Value{};
                m.current = saved;
                push(f, r);
                break;
            }
            case 0x53: {  // NewMethod
                Value name = pop(f);
                Value base = pop(f);
                std::vector<Value> args = popArgs(f);
                Value fn = name.isUndefined() || (name.isString() && name.s().empty())
                               ? base
                               : m.getMember(base, m.toString(name));
                Frame *saved = m.current;
                m.current = &f;
                Value r = m.isCallable(fn) ? m.construct(fn.object, Args{args.data(), args.size()})
                                           : Value{};
                m.current = saved;
                push(f, r);
                break;
            }
            case 0x3E:  // Return
                // The value is kept in the frame because the stack is cut back to its base when
                // the function ends; returned makes the loop stop.
                f.result = pop(f);
                f.returned = true;
                break;
            case 0x9B:    // DefineFunction
            case 0x8E: {  // DefineFunction2
                Obj *fn = defineFunction(f, in, code == 0x8E, pc);
                const std::string &name = fn->script->name;
                // A nameless function is an expression and its value goes on the stack. A named
                // one is a declaration and leaves nothing there.
                if (name.empty())
                    push(f, Value::obj(fn));
                else
                    defineLocal(f, name, Value::obj(fn));
                break;
            }
            case 0x94: {  // With
                uint32_t size = in.u16();
                Value o = pop(f);
                // The block is the next size bytes of code, cut to what the list has left.
                if (size > n - pc) size = n - pc;
                Obj *object = m.toObject(o);
                // Nesting deeper than 16 is not entered on the scope chain: the code in the block
                // still runs, but names do not find the object.
                if (withs.size() < 16) {
                    withs.push_back(WithBlock{pc, pc + size, f.scope.size()});
                    f.scope.push_back(object);
                }
                break;
            }
            case 0x46:    // Enumerate
            case 0x55: {  // Enumerate2
                Value v = pop(f);
                Obj *o = nullptr;
                if (code == 0x46) {
                    std::string name = m.toString(v);
                    Value target = getVariable(f, name);
                    o = target.isObject() ? target.object : nullptr;
                } else {
                    o = v.isObject() ? v.object : nullptr;
                }
                // The null marks the end for the loop that takes the names off, so it must lie
                // beneath them and is pushed even when there is nothing to list.
                push(f, Value::null());
                if (o) {
                    std::vector<std::string> names = m.enumerate(o);
                    // Pushed from the back so that the first name enumerate gave is on top and is
                    // visited first.
                    for (size_t i = names.size(); i-- > 0 && !m.stopping();)
                        push(f, m.strValue(names[i]));
                }
                break;
            }
            case 0x45: {  // TargetPath
                Value v = pop(f);
                Program *p = m.clipOf(v);
                push(f, p ? m.strValue(m.targetPath(p)) : Value{});
                break;
            }
            case 0x54: {  // InstanceOf
                Value ctor = pop(f);
                Value v = pop(f);
                push(f, Value::boolean(ctor.isObject() && m.instanceOf(v, ctor.object)));
                break;
            }
            case 0x2B: {  // CastOp
                Value v = pop(f);
                Value ctor = pop(f);
                push(f, ctor.isObject() && m.instanceOf(v, ctor.object) ? v : Value::null());
                break;
            }
            case 0x69: {  // Extends
                Value super = pop(f);
                Value sub = pop(f);
                if (sub.isObject() && super.isObject()) {
                    // The subclass gets a fresh prototype whose parent is the superclass's
                    // prototype. Instances thus inherit from both, and instanceOf finds either
                    // constructor. Whatever prototype the subclass had before is replaced.
                    Obj *proto = m.makeObject();
                    Value sp = m.get(super.object, "prototype");
                    proto->proto = sp.isObject() ? sp.object : nullptr;
                    m.put(proto, "__constructor__", super, DontEnum);
                    m.put(proto, "constructor", sub, DontEnum);
                    m.put(sub.object, "prototype", Value::obj(proto), DontEnum);
                }
                break;
            }
            case 0x2C: {  // ImplementsOp
                pop(f);
                // The interfaces are only taken off the stack to keep it level; nothing is
                // recorded, so instanceOf does not know of them.
                double count = m.toNumber(pop(f));
                for (double i = 0; i < count && i < 1e6 && stack().size() > f.stackBase; ++i)
                    pop(f);
                break;
            }
            case 0x2A:  // Throw
                pop(f);
                return;
            case 0x8F:  // Try: the body runs; what it throws ends the script
                break;
            default:
                // Codes the machine does not know: a short one does nothing, a long one's
                // operands were stepped over by their length.
                break;
        }
    }
}

}  // namespace

// --- Calls ---

Value State::call(Obj *function, Value self, const Args &args) {
    // Runs a native or script function and returns undefined when it cannot. A call costs one
    // action besides those of its body, so that recursion through natives is bounded as well, and
    // the depth limit protects the host's own stack.
    if (!function || function->kind != Kind::Function || stopping()) return Value{};
    if (callDepth >= budget.getLimits().scriptCallDepth) {
        halt(Stop::CallDepth);
        return Value{};
    }
    if (!budget.takeAction()) {
        halt(Stop::Actions);
        return Value{};
    }
    // A native gets no Frame; current still points at the frame of the script that called it.
    if (function->native) {
        ++callDepth;
        Value r = function->native(*this, self, args);
        --callDepth;
        return r;
    }
    if (!function->script) return Value{};
    ScriptFn &fn = *function->script;
    Frame f(*this);
    f.code = fn.body;
    f.pool = fn.pool;
    // The locals go on top of a copy of the scope chain the function was defined with, so names
    // resolve by where the function was written and not by who calls it.
    f.scope = fn.scope;
    f.activation = make(Kind::Plain, nullptr);
    f.scope.push_back(f.activation);
    f.target = fn.timeline ? fn.timeline : root;
    f.home = f.target;
    f.callee = function;
    // Anything but an object as "this" is replaced by the clip of the function's timeline.
    if (self.isObject())
        f.thisObj = self.object;
    else
        f.thisObj = f.target ? clipObject(f.target) : nullptr;
    Obj *arguments = makeArray();
    arguments->elements.assign(args.values, args.values + args.count);
    put(arguments, "callee", Value::obj(function), DontEnum);
    if (!fn.v2) {
        put(f.activation, "this", Value::obj(f.thisObj));
        put(f.activation, "arguments", Value::obj(arguments));
        // The parameters are put last, so one named "arguments" takes the place of the built-in.
        // Missing arguments become undefined locals, which keeps the name from resolving to an
        // outer variable.
        for (size_t i = 0; i < fn.params.size(); ++i) put(f.activation, fn.params[i], args[i]);
    } else {
        f.registers.assign(std::max<size_t>(fn.registerCount, 1), Value{});
        // The preloaded values fill the registers from 1 upwards in a fixed order, and only the
        // flagged ones take a place: flags 0x0001 and 0x0004 put "this" in register 1 and the
        // arguments in 2, while 0x0004 alone puts the arguments in 1. The code was written against
        // these numbers, so the order of the lines below must not change.
        uint32_t r = 1;
        auto preload = [&](Value v) {
            // r advances even past the last register, so a value without room is dropped.
            if (r < f.registers.size()) f.registers[r] = std::move(v);
            ++r;
        };
        if (fn.flags2 & 0x0001) preload(Value::obj(f.thisObj));
        if (!(fn.flags2 & 0x0002)) put(f.activation, "this", Value::obj(f.thisObj));
        if (fn.flags2 & 0x0004) preload(Value::obj(arguments));
        if (!(fn.flags2 & 0x0008)) put(f.activation, "arguments", Value::obj(arguments));
        Value super;
        if (fn.flags2 & 0x0030) {
            Obj *proto = f.thisObj ? f.thisObj->proto : nullptr;
            Value ctor = proto ? get(proto, "__constructor__") : Value{};
            super = ctor;
        }
        if (fn.flags2 & 0x0010) preload(super);
        if (!(fn.flags2 & 0x0020)) put(f.activation, "super", super);
        if (fn.flags2 & 0x0040) preload(Value::obj(clipObject(root)));
        if (fn.flags2 & 0x0080)
            preload(f.target && f.target->clipState().parent
                        ? Value::obj(clipObject(f.target->clipState().parent))
                        : Value{});
        if (fn.flags2 & 0x0100) preload(Value::obj(global));
        for (size_t i = 0; i < fn.params.size(); ++i) {
            uint8_t reg = fn.paramRegisters[i];
            // Register 0 means the parameter is an ordinary local. One naming a register the
            // function does not have becomes a local too, instead of writing outside the vector.
            if (reg != 0 && reg < f.registers.size())
                f.registers[reg] = args[i];
            else
                put(f.activation, fn.params[i], args[i]);
        }
    }
    Interpreter interpreter(*this);
    // Taken just before the body runs, so that it sees none of the caller's values; the resize
    // below drops whatever it left behind. current is saved and put back around the body since
    // calls nest.
    f.stackBase = Interpreter::stack().size();
    ++callDepth;
    Frame *saved = current;
    current = &f;
    interpreter.execute(f);
    current = saved;
    --callDepth;
    Interpreter::stack().resize(f.stackBase);
    return f.result;
}

Value State::callMethod(const Value &self, std::string_view name, const Args &args) {
    Value fn = getMember(self, name);
    if (!isCallable(fn)) return Value{};
    Value receiver = self;
    // A method called on a primitive gets a wrapper as "this". Undefined and null are passed on as
    // they are.
    if (!self.isObject() && !self.isNullish()) receiver = Value::obj(toObject(self));
    return call(fn.object, receiver, args);
}

Value State::construct(Obj *function, const Args &args) {
    if (!function || function->kind != Kind::Function) return Value{};
    // Built-in classes make their own kind of object here and skip the steps below.
    if (function->construct) return function->construct(*this, Value{}, args);
    Value proto = get(function, "prototype");
    Obj *o = make(Kind::Plain, proto.isObject() ? proto.object : objectProto);
    put(o, "__constructor__", Value::obj(function), DontEnum);
    Value r = call(function, Value::obj(o), args);
    // A constructor that returns an object replaces the new one; any other result is ignored.
    if (r.isObject()) return r;
    return Value::obj(o);
}

// Runs one list on its timeline and returns the status bits its timeline actions produced. Unlike
// call, it sets up no activation, so variables the list declares belong to the clip.
uint32_t State::runList(Program &timeline, const ActionBytes &list, Obj *thisObj) {
    Frame f(*this);
    f.code = list;
    f.target = f.home = &timeline;
    Obj *clip = clipObject(&timeline);
    f.scope.push_back(clip);
    f.thisObj = thisObj ? thisObj : clip;
    Interpreter interpreter(*this);
    f.stackBase = Interpreter::stack().size();
    // Lists nest, for instance when attaching a clip runs init lists in the middle of a script.
    // The outer list's timeline and the status collected so far are set aside, so that neither run
    // sees the other's bits.
    Program *savedRunning = running;
    const uint32_t savedStatus = status;
    running = &timeline;
    status = 0;
    Frame *saved = current;
    current = &f;
    interpreter.execute(f);
    current = saved;
    Interpreter::stack().resize(f.stackBase);
    const uint32_t result = status;
    running = savedRunning;
    status = savedStatus;
    return result;
}

}  // namespace avm

// --- The machine ---

ActionMachine::ActionMachine(int32_t version, MovieBudget &budget)
    : state(std::make_unique<State>(version, budget)) {}

ActionMachine::~ActionMachine() = default;

// The built-in objects are made when a script first needs them, so that loading a movie, and
// playing one without scripts, pays nothing for them.
ActionMachine::State &ActionMachine::ready() {
    if (!state->builtinsInstalled) {
        // Set before the installation, so that entering here again meanwhile would not install
        // twice.
        state->builtinsInstalled = true;
        state->installBuiltins();
    }
    return *state;
}

void ActionMachine::setTraceHandler(TraceHandler handler, void *userData) {
    state->trace = handler;
    state->traceData = userData;
}

void ActionMachine::setMessageHandler(MessageHandler handler, void *userData) {
    state->message = handler;
    state->messageData = userData;
}

void ActionMachine::setQualityToggle(QualityToggle toggle, void *userData) {
    state->qualityToggle = toggle;
    state->qualityData = userData;
}

void ActionMachine::setRoot(Program *root) {
    state->root = root;
}

void ActionMachine::addList(const ActionRecord *head, ActionBytes bytes) {
    // The address of the record is the key and the bytes are not copied, so both must stay in
    // place while the machine uses them.
    if (head && bytes.bytes) state->lists[head] = bytes;
}

const ActionBytes *ActionMachine::findList(const ActionRecord *record) const {
    if (state->lists.empty()) return nullptr;
    auto it = state->lists.find(record);
    return it == state->lists.end() ? nullptr : &it->second;
}

void ActionMachine::addInitList(int32_t spriteId, ActionBytes bytes) {
    if (bytes.bytes) state->initLists[spriteId].push_back(bytes);
}

void ActionMachine::runInit(int32_t spriteId, SoundOutput *mixer) {
    ready();
    state->mixer = mixer;
    // Cleared first so that an earlier halt does not keep this run from starting, and again at the
    // end so that a halt in it does not reach the next one.
    state->stop = avm::Stop::None;
    state->runInitLists(spriteId);
    state->stop = avm::Stop::None;
}

void ActionMachine::exportName(const char *name, int32_t characterId) {
    // Stored under State::key so that attachClip finds the name by the same rule of case. A name
    // exported twice refers to the later character.
    if (name) state->exports[state->key(name)] = characterId;
}

uint32_t ActionMachine::run(Program &timeline, const ActionBytes &list, SoundOutput *mixer) {
    ready();
    state->mixer = mixer;
    state->stop = avm::Stop::None;
    uint32_t result = state->runList(timeline, list, nullptr);
    state->stop = avm::Stop::None;
    return result;
}

size_t ActionMachine::objectCount() const {
    return state->objects.size();
}

int64_t ActionMachine::stringBytes() const {
    return state->stringBytes;
}

int32_t ActionMachine::stoppedScripts() const {
    return state->stopped;
}

void ActionMachine::clipMade() {
    ++state->liveClips;
}

// Must be told of a timeline before it goes away, since the machine holds bare pointers to it.
// Objects that scripts still hold stay valid: they lose their clip pointer and act as clips that
// are gone.
void ActionMachine::forget(Program *timeline) {
    // Balances clipMade for clips made by scripts; others were never counted.
    if (timeline->clipState().dynamic && state->liveClips > 0) --state->liveClips;
    auto it = state->clipObjects.find(timeline);
    if (it != state->clipObjects.end()) {
        it->second->clip = nullptr;
        state->clipObjects.erase(it);
    }
    if (state->dragged == timeline) state->dragged = nullptr;
    if (state->root == timeline) state->root = nullptr;
}

void ActionMachine::setMouse(int32_t x, int32_t y, bool down) {
    // The changes are worked out against the old state, so they must be taken before the three
    // fields are overwritten.
    const bool moved = x != state->mouseX || y != state->mouseY;
    const bool pressed = down && !state->mouseDown;
    const bool released = !down && state->mouseDown;
    state->mouseX = x;
    state->mouseY = y;
    state->mouseDown = down;
    if (Program *p = state->dragged) {
        ClipState &c = p->clipState();
        if (!c.scripted) {
            c.matrix = p->placementMatrix();
            c.scripted = true;
        }
        // The pointer is in stage twips; the clip moves in its parent's.
        Matrix parent = c.parent ? c.parent->stageMatrix() : Matrix{};
        const double det =
            static_cast<double>(parent.a) * parent.d - static_cast<double>(parent.b) * parent.c;
        double px = x, py = y;
        if (det != 0) {
            const double dx = x - parent.tx, dy = y - parent.ty;
            px = (parent.d * dx - parent.b * dy) / det;
            py = (-parent.c * dx + parent.a * dy) / det;
        }
        c.matrix.tx = static_cast<int32_t>(px) + state->dragDX;
        c.matrix.ty = static_cast<int32_t>(py) + state->dragDY;
        if (state->root) state->root->markDirty();
    }
    avm::State &m = ready();
    auto notify = [&](const char *method) {
        // A copy, because a listener may add or remove listeners while it runs. stop is cleared
        // before each one, so a listener that reaches a limit does not silence those after it.
        std::vector<avm::Obj *> listeners = m.mouseListeners;
        for (avm::Obj *o : listeners) {
            m.stop = avm::Stop::None;
            m.callMethod(avm::Value::obj(o), method, avm::Args{});
        }
        m.stop = avm::Stop::None;
    };
    if (moved) notify("onMouseMove");
    if (pressed) notify("onMouseDown");
    if (released) notify("onMouseUp");
    if (moved) broadcast(ClipEventMouseMove);
    if (pressed) broadcast(ClipEventMouseDown);
    if (released) broadcast(ClipEventMouseUp);
}

void ActionMachine::broadcast(uint32_t eventBit) {
    avm::State &m = ready();
    if (!m.root) return;
    // Every clip on the stage, parents before their children, each at most once.
    std::vector<Program *> clips;
    // The root starts the walk but is not itself among the clips that get the event. The bound is
    // tested between parents, so the children of the last one may go a little beyond it.
    std::vector<Program *> pending{m.root};
    while (!pending.empty() && clips.size() < (1u << 16)) {
        Program *p = pending.back();
        pending.pop_back();
        for (const DisplayItem &item : p->getDisplayList()->getItems())
            if (item.clip) {
                clips.push_back(item.clip.get());
                pending.push_back(item.clip.get());
            }
    }
    // A handler may take clips off the stage: only those still known are asked.
    std::vector<std::shared_ptr<Program>> held;
    // First the whole set is turned into shared pointers, and only then does the first handler
    // run. A clip that one handler removes stays alive until the loop is over, where a bare
    // pointer would dangle.
    for (Program *p : clips) {
        const DisplayItem *item =
            p->clipState().parent
                ? p->clipState().parent->getDisplayList()->itemAt(p->clipState().depth)
                : nullptr;
        if (item && item->clip.get() == p) held.push_back(item->clip);
    }
    for (const std::shared_ptr<Program> &p : held) clipEvent(*p, eventBit, m.mixer);
}

void ActionMachine::keyEvent(int32_t code, int32_t character, bool down) {
    avm::State &m = ready();
    if (down) {
        m.keysDown.insert(code);
        // The last key and character are kept after the release, so a script can still ask for
        // them in its onKeyUp.
        m.lastKey = code;
        m.lastChar = character;
    } else {
        m.keysDown.erase(code);
    }
    // Copied for the same reason as the mouse listeners; listeners run before the clips get the
    // event.
    std::vector<avm::Obj *> listeners = m.keyListeners;
    for (avm::Obj *o : listeners) {
        m.stop = avm::Stop::None;
        m.callMethod(avm::Value::obj(o), down ? "onKeyDown" : "onKeyUp", avm::Args{});
    }
    m.stop = avm::Stop::None;
    broadcast(down ? ClipEventKeyDown : ClipEventKeyUp);
}

void ActionMachine::beginTick(uint32_t nowMs, SoundOutput *mixer) {
    avm::State &m = ready();
    m.mixer = mixer;
    // The first tick sets the zero point of the clock that GetTime reads.
    if (!m.clockStarted) {
        m.clockStarted = true;
        m.startMs = nowMs;
    }
    m.nowMs = nowMs;
    // Timers due now, each once even when several periods passed.
    std::vector<int32_t> due;
    // The signed difference stays right when the 32-bit clock wraps: with nowMs 5 and dueMs
    // 4294967290 it is 11, so the timer is due. The ids are gathered first, since the calls below
    // can change the list.
    for (const avm::Interval &i : m.intervals)
        if (static_cast<int32_t>(nowMs - i.dueMs) >= 0) due.push_back(i.id);
    for (int32_t id : due) {
        // Looked up again by id, as a timer that ran earlier in this loop may have removed this
        // one.
        auto it = std::find_if(m.intervals.begin(), m.intervals.end(),
                               [id](const avm::Interval &i) { return i.id == id; });
        if (it == m.intervals.end()) continue;
        // The next time counts from now and not from the missed date, so missed periods are not
        // made up. The minimum of 1 keeps a period of 0 from being due again at the same clock
        // reading.
        it->dueMs = nowMs + std::max<uint32_t>(it->periodMs, 1);
        // The timer is copied because its script may clear it or add others while it runs; args
        // points into the copy and so stays valid through the call.
        avm::Interval timer = *it;
        m.stop = avm::Stop::None;
        avm::Args args{timer.args.data(), timer.args.size()};
        if (timer.function)
            m.call(timer.function, avm::Value{}, args);
        else if (timer.object)
            m.callMethod(avm::Value::obj(timer.object), timer.method, args);
    }
    m.stop = avm::Stop::None;
}

void ActionMachine::clipEvent(Program &timeline, uint32_t eventBit, SoundOutput *mixer) {
    avm::State &m = ready();
    m.mixer = mixer;
    std::vector<ActionBytes> lists;
    // The lists attached to the clip run first, each with its own status, which is settled before
    // the next one starts. The handler method comes after them.
    timeline.clipEventLists(eventBit, lists);
    for (const ActionBytes &b : lists) {
        m.stop = avm::Stop::None;
        uint32_t s = m.runList(timeline, b, nullptr);
        timeline.settle(s, mixer);
    }
    // The handler methods a script set on the clip (onEnterFrame, onLoad, ...).
    static const struct {
        uint32_t bit;
        const char *name;
    } kMethods[] = {{ClipEventLoad, "onLoad"},
                    {ClipEventEnterFrame, "onEnterFrame"},
                    {ClipEventUnload, "onUnload"},
                    {ClipEventMouseMove, "onMouseMove"},
                    {ClipEventMouseDown, "onMouseDown"},
                    {ClipEventMouseUp, "onMouseUp"},
                    {ClipEventKeyDown, "onKeyDown"},
                    {ClipEventKeyUp, "onKeyUp"},
                    {ClipEventData, "onData"}};
    // Looked up without creating: a clip no script has touched has no object, and making one for
    // each event would use up the object limit.
    auto found = m.clipObjects.find(&timeline);
    if (found == m.clipObjects.end()) return;
    avm::Obj *o = found->second;
    for (const auto &entry : kMethods) {
        if (entry.bit != eventBit) continue;
        avm::Value fn = m.get(o, entry.name);
        if (!m.isCallable(fn)) break;
        m.stop = avm::Stop::None;
        Program *savedRunning = m.running;
        // No list is running during the method, so no one would collect a status. With running
        // cleared, clipControl settles this clip's timeline actions at once.
        m.running = nullptr;
        m.call(fn.object, avm::Value::obj(o), avm::Args{});
        m.running = savedRunning;
    }
    m.stop = avm::Stop::None;
}

bool ActionMachine::variableText(Program &timeline, const char *path, std::string &text) {
    // Reads a variable by path for the host. The last colon splits the path, or else the last dot:
    // "a.b:c" and "a.b.c" both mean c in the clip a.b.
    if (!path) return false;
    avm::State &m = ready();
    std::string p = path;
    Program *clip = &timeline;
    std::string name = p;
    size_t colon = p.rfind(':');
    size_t dot = p.rfind('.');
    if (colon != std::string::npos) {
        clip = m.resolvePath(&timeline, p.substr(0, colon));
        name = p.substr(colon + 1);
    } else if (dot != std::string::npos) {
        clip = m.resolvePath(&timeline, p.substr(0, dot));
        name = p.substr(dot + 1);
    }
    if (!clip) return false;
    avm::Obj *o = m.clipObject(clip);
    // Tells a missing variable from one that holds undefined. text is left as it was when the
    // result is false.
    if (!m.find(o, name)) return false;
    text = m.toString(m.get(o, name));
    return true;
}

void ActionMachine::setVariableText(Program &timeline, const char *path, const char *text) {
    // Splits the path as variableText does. The value goes through set, so it may run a setter or
    // change a clip property, and a variable that does not exist yet is created. A path to a
    // missing clip is ignored.
    if (!path || !text) return;
    avm::State &m = ready();
    std::string p = path;
    Program *clip = &timeline;
    std::string name = p;
    size_t colon = p.rfind(':');
    size_t dot = p.rfind('.');
    if (colon != std::string::npos) {
        clip = m.resolvePath(&timeline, p.substr(0, colon));
        name = p.substr(colon + 1);
    } else if (dot != std::string::npos) {
        clip = m.resolvePath(&timeline, p.substr(0, dot));
        name = p.substr(dot + 1);
    }
    if (!clip) return;
    m.set(m.clipObject(clip), name, m.strValue(text));
}
