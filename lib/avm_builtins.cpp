// The script machine's built-in objects: Object, Function, Array, String, Number, Boolean, Math,
// Date, Key, Mouse, Selection, Color, Sound, TextFormat, the MovieClip methods and the global
// functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "avm_core.h"
#include "character.h"
#include "displaylist.h"
#include "moviebudget.h"
#include "program.h"
#include "sound.h"

namespace avm {

namespace {

// Natives receive their arguments as an Args view and convert them on use. Many callers pass an
// index without looking at a.size() first, so what Args yields past its end decides how a missing
// argument converts.
double num(State &m, const Args &a, size_t i) {
    return m.toNumber(a[i]);
}

std::string text(State &m, const Args &a, size_t i) {
    return m.toString(a[i]);
}

// Gives the object behind a value, or nullptr for a primitive. The narrower helpers array,
// dateTime, colorTarget, soundObj and clip build on it and add a check of the object's kind.
Obj *self(const Value &v) {
    return v.isObject() ? v.object : nullptr;
}

// --- Global functions ---

Value gTrace(State &m, Value, const Args &a) {
    m.traceText(text(m, a, 0));
    return Value{};
}

// Reads an integer prefix by hand: white space, sign, radix prefix, then digits up to the first
// character that is no digit in that radix. "12px" gives 12, "-0x10" gives -16, and a text without
// a usable digit gives NaN.
Value gParseInt(State &m, Value, const Args &a) {
    std::string s = text(m, a, 0);
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // Zero means that no radix was asked for, which lets the prefix of the text choose one.
    int radix = a.size() > 1 ? m.toInt32(a[1]) : 0;
    // The lookahead i + 1 < s.size() keeps a lone "0" out of both prefix cases, so it is read as
    // decimal. An explicit radix of 16 also skips a leading 0x; any other explicit radix leaves
    // the x to stop the digit loop.
    if ((radix == 0 || radix == 16) && i + 1 < s.size() && s[i] == '0' &&
        (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        radix = 16;
        i += 2;
    } else if (radix == 0 && i + 1 < s.size() && s[i] == '0') {
        // The leading zero is not skipped here, so it counts as a digit: "010" gives 8, and "08"
        // gives 0 because the 8 stops the loop after the zero has been taken.
        radix = 8;
    }
    if (radix == 0) radix = 10;
    // This test has to follow the default of 10, or the zero that stands for no radix would be
    // turned into NaN as well.
    if (radix < 2 || radix > 36) return Value::num(std::nan(""));
    // Summing in a double lets long digit strings lose precision instead of overflowing an
    // integer.
    double v = 0;
    // Tells a parsed zero from no digits at all. For "0x" the prefix is skipped and nothing
    // follows, so the result is NaN, while "0" gives 0.
    bool any = false;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        else
            break;
        if (d >= radix) break;
        v = v * radix + d;
        any = true;
    }
    if (!any) return Value::num(std::nan(""));
    return Value::num(negative ? -v : v);
}

// Finds the end of the longest decimal prefix first and hands only that piece to strtod. Given the
// whole text, strtod would also accept hexadecimal numbers and words such as "inf" and "nan".
Value gParseFloat(State &m, Value, const Args &a) {
    std::string s = text(m, a, 0);
    const char *p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    // Only the decimal form: digits, a point, an exponent.
    const char *q = p;
    if (*q == '+' || *q == '-') ++q;
    bool digits = false;
    while (*q >= '0' && *q <= '9') ++q, digits = true;
    if (*q == '.') {
        ++q;
        while (*q >= '0' && *q <= '9') ++q, digits = true;
    }
    // At least one digit must appear before or after the point: ".5" and "5." are numbers, "."
    // alone is not.
    if (!digits) return Value::num(std::nan(""));
    // The exponent is taken only when a digit follows it. For "1e" or "3.5e+x", q stays in front
    // of the e, and the results are 1 and 3.5.
    if (*q == 'e' || *q == 'E') {
        const char *e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            q = e;
        }
    }
    return Value::num(std::strtod(std::string(p, q).c_str(), nullptr));
}

Value gIsNaN(State &m, Value, const Args &a) {
    return Value::boolean(std::isnan(num(m, a, 0)));
}

Value gIsFinite(State &m, Value, const Args &a) {
    return Value::boolean(std::isfinite(num(m, a, 0)));
}

// Works on bytes: ASCII letters and digits pass through, and the rest become a percent sign with
// two upper-case hex digits. A space gives %20, and a character stored as the two bytes C3 A9
// gives %C3%A9.
Value gEscape(State &m, Value, const Args &a) {
    std::string s = text(m, a, 0), r;
    static const char *hex = "0123456789ABCDEF";
    // The loop variable is unsigned because c >> 4 indexes the hex table. A signed char of 0x80 or
    // more would give a negative index.
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            r.push_back(static_cast<char>(c));
        } else {
            r.push_back('%');
            r.push_back(hex[c >> 4]);
            r.push_back(hex[c & 15]);
        }
    }
    return m.strValue(r);
}

// Reverses gEscape byte by byte. A percent sign without two hex digits after it is copied as it
// stands, so "%zz" and a trailing "%4" come out unchanged.
Value gUnescape(State &m, Value, const Args &a) {
    std::string s = text(m, a, 0), r;
    // Returns -1 for a character that is no hex digit, which lets the caller test and convert with
    // the same function.
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() + 0 && i + 2 <= s.size() - 1 + 1 &&
            hexValue(s[i + 1]) >= 0 && i + 2 < s.size() && hexValue(s[i + 2]) >= 0) {
            // For "%41" this is 4 * 16 + 1 = 65, the letter A. The loop's own increment passes the
            // percent sign, and the i += 2 below passes the digits.
            r.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            r.push_back(s[i]);
        }
    }
    return m.strValue(r);
}

Value gGetVersion(State &m, Value, const Args &) {
    return m.strValue("LNX 6,0,0,0");
}

// Reads the machine's nowMs and not a clock, so two calls give the same number as long as nowMs is
// not updated between them. Interval due times are counted on the same value.
Value gGetTimer(State &m, Value, const Args &) {
    return Value::num(m.nowMs - m.startMs);
}

// Accepts two forms: (function, period, args...) and (object, method name, period, args...). The
// second form stores the name as text, not the function it refers to. Returns the id that
// gClearInterval takes, or undefined when the first argument fits neither form or the table is
// full.
Value gSetInterval(State &m, Value, const Args &a) {
    Interval i;
    size_t rest;
    // The callable test has to come first, because a function is an object too and would otherwise
    // match the object form.
    if (m.isCallable(a[0])) {
        i.function = a[0].object;
        // The clamp keeps the conversion to uint32_t in range. A period that is NaN passes through
        // std::min unchanged, and std::max then returns its first argument, so it becomes 0.
        i.periodMs = static_cast<uint32_t>(std::max(0.0, std::min(num(m, a, 1), 1e9)));
        rest = 2;
    } else if (a[0].isObject()) {
        i.object = a[0].object;
        i.method = text(m, a, 1);
        i.periodMs = static_cast<uint32_t>(std::max(0.0, std::min(num(m, a, 2), 1e9)));
        rest = 3;
    } else {
        return Value{};
    }
    // Bounds how many timers a script can hold at one time. The check precedes the increment of
    // nextInterval, so a refused timer uses up no id.
    if (m.intervals.size() >= 4096) return Value{};
    for (size_t k = rest; k < a.size(); ++k) i.args.push_back(a[k]);
    i.id = m.nextInterval++;
    // A period of 0 is still scheduled 1 ms ahead, so a new timer is not already due at the
    // current nowMs.
    i.dueMs = m.nowMs + std::max<uint32_t>(i.periodMs, 1);
    m.intervals.push_back(std::move(i));
    // The local i has been moved from, so the id is read back from the stored entry.
    return Value::num(m.intervals.back().id);
}

// An id that matches no timer leaves the list as it was, and clearing the same timer twice does no
// harm.
Value gClearInterval(State &m, Value, const Args &a) {
    int32_t id = m.toInt32(a[0]);
    m.intervals.erase(std::remove_if(m.intervals.begin(), m.intervals.end(),
                                     [id](const Interval &i) { return i.id == id; }),
                      m.intervals.end());
    return Value{};
}

// Changes the flags of an object's own properties. The arguments are the object, the names, the
// bits to set and the bits to clear. The names may be null for all properties, an array, or a
// comma-separated text.
Value gASSetPropFlags(State &m, Value, const Args &a) {
    Obj *o = self(a[0]);
    if (!o) return Value{};
    const int32_t set = m.toInt32(a[2]);
    const int32_t clear = m.toInt32(a[3]);
    std::vector<std::string> names;
    bool all = a[1].isNull();
    if (!all) {
        if (a[1].isObject() && a[1].object->kind == Kind::Array) {
            for (const Value &v : a[1].object->elements) names.push_back(m.toString(v));
        } else {
            std::string list = m.toString(a[1]);
            size_t at = 0;
            // The loop also runs when at equals the size, which is how the piece after the last
            // comma gets in. "a,b" has size 3: at goes 0, 2, 4 and yields "a" and "b". Spaces
            // around a name are kept.
            while (at <= list.size()) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                names.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        }
    }
    // Names without a matching property are ignored; nothing is created here. Both sides go
    // through m.key, so that two spellings with the same key match.
    for (Prop &p : o->props) {
        bool hit = all;
        for (const std::string &n : names)
            if (m.key(n) == m.key(p.name)) hit = true;
        if (!hit) continue;
        // Clearing happens before setting, so a bit present in both masks ends up set: flags 7
        // with clear 7 and set 1 gives 1. The mask drops bits above the low three.
        p.flags = static_cast<uint8_t>((p.flags & ~clear) | set) & 0x07;
    }
    return Value{};
}

// --- Object ---

Value objectCtor(State &m, Value, const Args &a) {
    if (a.size() > 0 && !a[0].isNullish()) return Value::obj(m.toObject(a[0]));
    return Value::obj(m.makeObject());
}

Value objectToString(State &m, Value v, const Args &) {
    if (Obj *o = self(v); o && o->kind == Kind::Function) return m.strValue("[type Function]");
    return m.strValue("[object Object]");
}

// Unwraps Boxed objects to their primitive and returns other values as they are. Number and
// Boolean install this same function as their valueOf.
Value objectValueOf(State &, Value v, const Args &) {
    if (Obj *o = self(v); o && o->kind == Kind::Boxed) return o->primitive;
    return v;
}

Value objectHasOwnProperty(State &m, Value v, const Args &a) {
    Obj *o = self(v);
    if (!o) return Value::boolean(false);
    std::string n = text(m, a, 0);
    // Array elements live in a vector apart from the named properties, so an index has to be
    // checked against its size. With three elements "2" is found and "3" is not, while names that
    // are no index go on to the property lookup.
    if (o->kind == Kind::Array) {
        uint32_t i;
        if (arrayIndex(n, i)) return Value::boolean(i < o->elements.size());
    }
    return Value::boolean(m.findOwn(o, n) != nullptr);
}

Value objectIsPropertyEnumerable(State &m, Value v, const Args &a) {
    Prop *p = m.findOwn(self(v), text(m, a, 0));
    return Value::boolean(p && !(p->flags & DontEnum));
}

// Walks the argument's prototype chain looking for this object. The walk starts at the argument's
// proto, so an object does not count as its own prototype.
Value objectIsPrototypeOf(State &, Value v, const Args &a) {
    Obj *o = self(v);
    if (!o || !a[0].isObject()) return Value::boolean(false);
    // A script may be able to link prototypes into a ring; the limit of 256 steps ends the walk in
    // that case.
    int guard = 0;
    for (Obj *p = a[0].object->proto; p && guard < 256; p = p->proto, ++guard)
        if (p == o) return Value::boolean(true);
    return Value::boolean(false);
}

// Installs a getter and an optional setter under a name. It answers false without touching the
// object if the getter is not callable or the name is empty; a third argument that is not callable
// leaves the property with no setter.
Value objectAddProperty(State &m, Value v, const Args &a) {
    Obj *o = self(v);
    if (!o || !m.isCallable(a[1])) return Value::boolean(false);
    std::string name = text(m, a, 0);
    if (name.empty()) return Value::boolean(false);
    m.put(o, name, Value{});
    Prop *p = m.findOwn(o, name);
    p->getter = a[1].object;
    p->setter = m.isCallable(a[2]) ? a[2].object : nullptr;
    return Value::boolean(true);
}

Value objectRegisterClass(State &m, Value, const Args &a) {
    (void)m;
    (void)a;
    return Value::boolean(true);
}

// --- Function ---

Value functionCall(State &m, Value v, const Args &a) {
    Obj *f = self(v);
    if (!f || f->kind != Kind::Function) return Value{};
    Args rest{a.count > 1 ? a.values + 1 : nullptr, a.count > 1 ? a.count - 1 : 0};
    return m.call(f, a[0], rest);
}

// As functionCall, but with the arguments taken from an array. A second argument that is no array
// means a call without arguments.
Value functionApply(State &m, Value v, const Args &a) {
    Obj *f = self(v);
    if (!f || f->kind != Kind::Function) return Value{};
    std::vector<Value> list;
    // The elements are copied because Args only points at them. If the callee resized the array
    // while running, a view into its own storage would dangle.
    if (a[1].isObject() && a[1].object->kind == Kind::Array) list = a[1].object->elements;
    return m.call(f, a[0], Args{list.data(), list.size()});
}

// --- Array ---

}  // namespace

// Stands outside the anonymous namespace, as do arrayJoin and dateNow, which gives it external
// linkage; that is why the namespace is closed and reopened around it. A length that is NaN,
// negative or beyond the limit is ignored and the array keeps its size. A fraction is cut off, and
// growing fills with default Values.
void arraySetLength(State &m, Obj *a, double length) {
    if (std::isnan(length) || length < 0) return;
    // The bound comes from the movie's budget, 16 elements for each script object allowed. Without
    // it, one assignment of a huge length could ask for an enormous allocation.
    if (length > m.budget.getLimits().scriptObjects * 16.0) return;
    a->elements.resize(static_cast<size_t>(length));
}

// Null and undefined elements add no text but still get their separators, so 1, null, 2 joined
// with a comma gives "1,,2".
Value arrayJoin(State &m, Obj *a, const std::string &separator) {
    std::string r;
    for (size_t i = 0; i < a->elements.size(); ++i) {
        if (i) r += separator;
        const Value &e = a->elements[i];
        if (!e.isNullish()) r += m.toString(e);
        // Stops building once the budget's string size is passed. The test comes after the append,
        // so r can exceed the limit by the last separator and element.
        if (r.size() > static_cast<size_t>(m.budget.getLimits().scriptStringBytes)) break;
    }
    return m.strValue(r);
}

namespace {

Obj *array(Value v) {
    Obj *o = self(v);
    return o && o->kind == Kind::Array ? o : nullptr;
}

Value arrayCtor(State &m, Value, const Args &a) {
    Obj *r = m.makeArray();
    // A single number is taken as a length and not as an element: Array(3) has three default
    // elements, while Array("3") and Array(3, 4) hold their arguments.
    if (a.size() == 1 && a[0].isNumber())
        arraySetLength(m, r, a[0].number);
    else
        r->elements.assign(a.values, a.values + a.count);
    return Value::obj(r);
}

Value arrayPush(State &m, Value v, const Args &a) {
    Obj *o = array(v);
    if (!o) return Value{};
    for (size_t i = 0; i < a.size(); ++i) o->elements.push_back(a[i]);
    (void)m;
    return Value::num(static_cast<double>(o->elements.size()));
}

Value arrayPop(State &, Value v, const Args &) {
    Obj *o = array(v);
    if (!o || o->elements.empty()) return Value{};
    Value r = o->elements.back();
    o->elements.pop_back();
    return r;
}

// Removes from the front, which moves the remaining elements down by one, so the cost grows with
// the array's length.
Value arrayShift(State &, Value v, const Args &) {
    Obj *o = array(v);
    if (!o || o->elements.empty()) return Value{};
    Value r = o->elements.front();
    o->elements.erase(o->elements.begin());
    return r;
}

// The arguments go in as one block and keep their order: unshift(1, 2) on [3] gives [1, 2, 3].
Value arrayUnshift(State &, Value v, const Args &a) {
    Obj *o = array(v);
    if (!o) return Value{};
    o->elements.insert(o->elements.begin(), a.values, a.values + a.count);
    return Value::num(static_cast<double>(o->elements.size()));
}

// An undefined separator counts as none given and falls back to the comma, while an empty text is
// used as it is.
Value arrayJoinMethod(State &m, Value v, const Args &a) {
    Obj *o = array(v);
    if (!o) return m.strValue("");
    return arrayJoin(m, o, a.size() && !a[0].isUndefined() ? text(m, a, 0) : ",");
}

Value arrayToString(State &m, Value v, const Args &) {
    Obj *o = array(v);
    if (!o) return m.strValue("[object Object]");
    return arrayJoin(m, o, ",");
}

// Turns a script's position into an index between 0 and size, counting back from the end when
// negative. With size 5, -2 gives 3, -9 gives 0 and 99 gives 5. NaN becomes 0, and undefined gives
// the caller's fallback. The clamp happens in double, before the conversion to size_t, so the cast
// stays in range.
size_t relativeIndex(State &m, const Value &v, size_t size, size_t fallback) {
    if (v.isUndefined()) return fallback;
    double d = m.toNumber(v);
    if (std::isnan(d)) d = 0;
    d = std::trunc(d);
    if (d < 0) d = std::max(0.0, static_cast<double>(size) + d);
    return static_cast<size_t>(std::min(d, static_cast<double>(size)));
}

// Copies the half-open range from..to and leaves the source alone. A missing end means the array's
// size. If the start is not below the end, the result is a new empty array.
Value arraySlice(State &m, Value v, const Args &a) {
    Obj *o = array(v);
    Obj *r = m.makeArray();
    if (!o) return Value::obj(r);
    const size_t n = o->elements.size();
    size_t from = relativeIndex(m, a[0], n, 0), to = relativeIndex(m, a[1], n, n);
    if (from < to) r->elements.assign(o->elements.begin() + from, o->elements.begin() + to);
    return Value::obj(r);
}

// Cuts a range out, puts the extra arguments in its place and returns what was cut. For [1, 2, 3,
// 4].splice(1, 2, 9): from is 1, count is 2, [2, 3] is returned, and the array becomes [1, 9, 4].
Value arraySplice(State &m, Value v, const Args &a) {
    Obj *o = array(v);
    Obj *r = m.makeArray();
    if (!o || a.size() == 0) return Value::obj(r);
    const size_t n = o->elements.size();
    size_t from = relativeIndex(m, a[0], n, 0);
    size_t count = n - from;
    if (a.size() > 1) {
        double c = m.toNumber(a[1]);
        // The count is limited to n - from, so the iterators below stay inside the vector. NaN and
        // negative counts remove nothing.
        count = std::isnan(c) || c < 0 ? 0 : static_cast<size_t>(std::min(c, double(n - from)));
    }
    // The removed elements must be copied out before the erase, and the insert comes last because
    // from then marks the gap.
    r->elements.assign(o->elements.begin() + from, o->elements.begin() + from + count);
    o->elements.erase(o->elements.begin() + from, o->elements.begin() + from + count);
    if (a.size() > 2)
        o->elements.insert(o->elements.begin() + from, a.values + 2, a.values + a.count);
    return Value::obj(r);
}

// Array arguments are spread by one level and other values appended as they are. The result is
// always a fresh array, so concatenating an array with itself does not insert a vector into
// itself.
Value arrayConcat(State &m, Value v, const Args &a) {
    Obj *o = array(v);
    Obj *r = m.makeArray();
    if (o) r->elements = o->elements;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Obj *other = array(a[i]))
            r->elements.insert(r->elements.end(), other->elements.begin(), other->elements.end());
        else
            r->elements.push_back(a[i]);
    }
    return Value::obj(r);
}

Value arrayReverse(State &, Value v, const Args &) {
    if (Obj *o = array(v)) std::reverse(o->elements.begin(), o->elements.end());
    return v;
}

// Sorts in place by a script's compare function, by number or by text, and returns the array
// itself. When the first argument is a function, the option bits are read from the second.
Value arraySort(State &m, Value v, const Args &a) {
    Obj *o = array(v);
    if (!o) return v;
    Obj *compare = m.isCallable(a[0]) ? a[0].object : nullptr;
    int32_t options = m.toInt32(compare ? a[1] : a[0]);
    // The bits match the constants that installBuiltins puts on Array: 1 for CASEINSENSITIVE, 2
    // for DESCENDING, 16 for NUMERIC. An option value of 3 sets the first two.
    const bool caseInsensitive = options & 1, descending = options & 2, numeric = options & 16;
    // The sort works on a copy, because the compare call can run script code that changes this
    // very array. Whatever such a call does to the elements is overwritten when the result is
    // stored at the end.
    std::vector<Value> items = o->elements;
    auto less = [&](const Value &x, const Value &y) {
        // Once the machine is stopping, no more compare calls are made. Answering false lets the
        // running pass finish by copying, so no element is lost.
        if (m.stopping()) return false;
        if (compare) {
            Value args[2] = {x, y};
            // Only a negative result means that x goes before y. Zero, positive and NaN results
            // count as not less.
            return m.toNumber(m.call(compare, Value{}, Args{args, 2})) < 0;
        }
        if (numeric) return m.toNumber(x) < m.toNumber(y);
        std::string sx = m.toString(x), sy = m.toString(y);
        if (caseInsensitive) {
            sx = fold(sx);
            sy = fold(sy);
        }
        return sx < sy;
    };
    // A merge sort of its own: a script's comparison need not be a strict order, which the
    // library's sorts rely on (they may run past the ends); this one only ever looks inside.
    std::vector<Value> scratch(items.size());
    // Each pass merges neighbouring runs of the given width and doubles it. With five items the
    // first pass merges 0-1 with 1-2 and 2-3 with 3-4, and copies the single item at 4. The inner
    // loop has no early exit, so after each pass items holds all the elements again.
    for (size_t width = 1; width < items.size() && !m.stopping(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // Both ends are clamped to the size. A last run without a partner gets mid equal to hi
            // and is simply copied.
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right item is taken only if it strictly belongs before the left one, so
                // equal items keep their order. Descending swaps the operands and does not negate
                // the result; negating would move equal items past each other.
                const bool takeRight =
                    descending ? less(items[i], items[j]) : less(items[j], items[i]);
                scratch[k++] = takeRight ? items[j++] : items[i++];
            }
            while (i < mid) scratch[k++] = items[i++];
            while (j < hi) scratch[k++] = items[j++];
        }
        // The merged pass becomes the input of the next one, and the old vector serves as scratch
        // space again.
        items.swap(scratch);
    }
    o->elements = std::move(items);
    return v;
}

// --- String ---

std::string thisString(State &m, const Value &v) {
    if (Obj *o = self(v); o && o->kind == Kind::Boxed) return m.toString(o->primitive);
    return m.toString(v);
}

// Gives a bare string, whereas stringConstruct wraps one in a Boxed object; makeClass is handed
// both. The size check makes a call without arguments give an empty text instead of converting a
// missing value.
Value stringCtor(State &m, Value, const Args &a) {
    return m.strValue(a.size() ? text(m, a, 0) : "");
}

Value stringConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::Boxed, m.stringProto);
    o->primitive = m.strValue(a.size() ? text(m, a, 0) : "");
    return Value::obj(o);
}

Value stringToString(State &m, Value v, const Args &) {
    return m.strValue(thisString(m, v));
}

// Positions count bytes of the stored text. The range test must come before the cast, since
// converting a NaN or negative double to size_t is undefined. Out of range gives an empty text
// here and NaN in stringCharCodeAt.
Value stringCharAt(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    double i = num(m, a, 0);
    if (std::isnan(i) || i < 0 || i >= static_cast<double>(s.size())) return m.strValue("");
    return m.strValue(s.substr(static_cast<size_t>(i), 1));
}

Value stringCharCodeAt(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    double i = num(m, a, 0);
    if (std::isnan(i) || i < 0 || i >= static_cast<double>(s.size()))
        return Value::num(std::nan(""));
    // Through unsigned char a byte such as 0xE9 reads as 233 and not as a negative number.
    return Value::num(static_cast<unsigned char>(s[static_cast<size_t>(i)]));
}

Value stringIndexOf(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v), what = text(m, a, 0);
    size_t from = a.size() > 1 ? relativeIndex(m, a[1], s.size(), 0) : 0;
    size_t at = s.find(what, from);
    return Value::num(at == std::string::npos ? -1 : static_cast<double>(at));
}

// Searches backwards for the last match that begins at or before the given position. With no
// position, or NaN, from stays npos and the search covers the whole text.
Value stringLastIndexOf(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v), what = text(m, a, 0);
    size_t from = std::string::npos;
    if (a.size() > 1) {
        double d = num(m, a, 1);
        if (!std::isnan(d)) {
            if (d < 0) return Value::num(-1);
            // The cap keeps the cast in range even where size_t has 32 bits.
            from = static_cast<size_t>(std::min(d, 4e9));
        }
    }
    size_t at = s.rfind(what, from);
    return Value::num(at == std::string::npos ? -1 : static_cast<double>(at));
}

// The second argument is a length, unlike the end position of stringSubstring and stringSlice.
// "abcdef".substr(-4, 2) starts at 2 and gives "cd".
Value stringSubstr(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    size_t from = relativeIndex(m, a[0], s.size(), 0);
    size_t count = s.size() - from;
    if (a.size() > 1 && !a[1].isUndefined()) {
        double c = num(m, a, 1);
        count = std::isnan(c) || c < 0 ? 0 : static_cast<size_t>(std::min(c, double(count)));
    }
    return m.strValue(s.substr(from, count));
}

// Negative positions and NaN become 0 here; they do not count from the end as in stringSlice.
Value stringSubstring(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    auto clampIndex = [&](const Value &x, size_t fallback) {
        if (x.isUndefined()) return fallback;
        double d = m.toNumber(x);
        if (std::isnan(d) || d < 0) return size_t{0};
        return static_cast<size_t>(std::min(d, static_cast<double>(s.size())));
    };
    size_t from = clampIndex(a[0], 0), to = clampIndex(a[1], s.size());
    // Reversed positions are exchanged, so "abcdef".substring(4, 1) gives "bcd". The swap also
    // keeps the unsigned to - from from wrapping around.
    if (from > to) std::swap(from, to);
    return m.strValue(s.substr(from, to - from));
}

Value stringSlice(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    size_t from = relativeIndex(m, a[0], s.size(), 0),
           to = relativeIndex(m, a[1], s.size(), s.size());
    return m.strValue(from < to ? s.substr(from, to - from) : "");
}

// An undefined separator gives the whole text as one element, and an empty one gives an element
// for each byte. Otherwise neighbouring separators give empty elements: "a,,b" split at the comma
// is "a", "", "b".
Value stringSplit(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    Obj *r = m.makeArray();
    if (a[0].isUndefined()) {
        r->elements.push_back(m.strValue(s));
        return Value::obj(r);
    }
    std::string sep = text(m, a, 0);
    // The empty separator needs a branch of its own: find would match it at once and at would not
    // advance, so the loop below would make no progress.
    if (sep.empty()) {
        for (char c : s) r->elements.push_back(m.strValue(std::string(1, c)));
        return Value::obj(r);
    }
    size_t at = 0;
    while (!m.stopping()) {
        size_t next = s.find(sep, at);
        if (next == std::string::npos) {
            // The rest after the last separator is added even when it is empty, so "a," gives "a"
            // and "". At that point at can equal the size, which substr accepts.
            r->elements.push_back(m.strValue(s.substr(at)));
            break;
        }
        r->elements.push_back(m.strValue(s.substr(at, next - at)));
        at = next + sep.size();
    }
    return Value::obj(r);
}

Value stringToUpperCase(State &m, Value v, const Args &) {
    std::string s = thisString(m, v);
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return m.strValue(s);
}

// Uses fold, the same helper that the case-insensitive sort compares with. The upper-case
// counterpart changes ASCII letters only.
Value stringToLowerCase(State &m, Value v, const Args &) {
    return m.strValue(fold(thisString(m, v)));
}

Value stringConcat(State &m, Value v, const Args &a) {
    std::string s = thisString(m, v);
    for (size_t i = 0; i < a.size(); ++i) s += text(m, a, i);
    return m.strValue(s);
}

// Takes the low 16 bits of each code and appends them as UTF-8, in one, two or three bytes. The
// code 0x20AC falls in the last case and becomes E2 82 AC.
Value stringFromCharCode(State &m, Value, const Args &a) {
    std::string s;
    for (size_t i = 0; i < a.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(m.toInt32(a[i])) & 0xFFFF;
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            s.push_back(static_cast<char>(0xC0 | c >> 6));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xE0 | c >> 12));
            s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return m.strValue(s);
}

// --- Number and Boolean ---

Value numberCtor(State &m, Value, const Args &a) {
    return Value::num(a.size() ? num(m, a, 0) : 0);
}

Value numberConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::Boxed, m.numberProto);
    o->primitive = Value::num(a.size() ? num(m, a, 0) : 0);
    return Value::obj(o);
}

// Radix 10, an unusable radix, NaN and the infinities go to the common formatter. Other radixes
// print the whole part only, so 255.9 in radix 16 gives "ff".
Value numberToStringMethod(State &m, Value v, const Args &a) {
    double n = m.toNumber(v.isObject() && v.object->kind == Kind::Boxed ? v.object->primitive : v);
    int radix = a.size() && !a[0].isUndefined() ? m.toInt32(a[0]) : 10;
    if (radix == 10 || radix < 2 || radix > 36 || std::isnan(n) || std::isinf(n))
        return m.strValue(State::numberToString(n));
    bool negative = n < 0;
    double whole = std::trunc(std::fabs(n));
    std::string s;
    // The digits come out lowest first and are inserted at the front. A do-while is used so that 0
    // still prints one digit. A double has at most 1024 binary digits before the point, so the cap
    // of 1100 cuts off no digit.
    do {
        int d = static_cast<int>(std::fmod(whole, radix));
        s.insert(s.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        whole = std::floor(whole / radix);
    } while (whole > 0 && s.size() < 1100);
    if (negative) s.insert(s.begin(), '-');
    return m.strValue(s);
}

Value booleanCtor(State &m, Value, const Args &a) {
    return Value::boolean(m.toBoolean(a[0]));
}

Value booleanConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::Boxed, m.booleanProto);
    o->primitive = Value::boolean(m.toBoolean(a[0]));
    return Value::obj(o);
}

// The wrapper is opened first so that a Boolean object holding false prints "false", whatever the
// object itself would convert to.
Value booleanToString(State &m, Value v, const Args &) {
    Value p = v.isObject() && v.object->kind == Kind::Boxed ? v.object->primitive : v;
    return m.strValue(m.toBoolean(p) ? "true" : "false");
}

// --- Math ---

#define MATH1(name, expr)                        \
    Value name(State &m, Value, const Args &a) { \
        double x = num(m, a, 0);                 \
        return Value::num(expr);                 \
    }
// Each of these lines defines a native that converts its first argument to x and returns the
// expression. Rounding is floor(x + 0.5), so halves go up: 2.5 gives 3 and -2.5 gives -2.
MATH1(mathAbs, std::fabs(x))
MATH1(mathAcos, std::acos(x))
MATH1(mathAsin, std::asin(x))
MATH1(mathAtan, std::atan(x))
MATH1(mathCeil, std::ceil(x))
MATH1(mathCos, std::cos(x))
MATH1(mathExp, std::exp(x))
MATH1(mathFloor, std::floor(x))
MATH1(mathLog, std::log(x))
MATH1(mathRound, std::floor(x + 0.5))
MATH1(mathSin, std::sin(x))
MATH1(mathSqrt, std::sqrt(x))
MATH1(mathTan, std::tan(x))
#undef MATH1

Value mathAtan2(State &m, Value, const Args &a) {
    return Value::num(std::atan2(num(m, a, 0), num(m, a, 1)));
}

Value mathPow(State &m, Value, const Args &a) {
    return Value::num(std::pow(num(m, a, 0), num(m, a, 1)));
}

// Without arguments the result is negative infinity, the value that any number replaces; mathMin
// mirrors this with positive infinity.
Value mathMax(State &m, Value, const Args &a) {
    if (a.size() == 0) return Value::num(-INFINITY);
    double r = num(m, a, 0);
    for (size_t i = 1; i < a.size(); ++i) {
        double x = num(m, a, i);
        // NaN is tested explicitly because std::max compares with less-than, and its result would
        // then depend on which side the NaN stood. Arguments after it are not converted any more.
        if (std::isnan(x) || std::isnan(r)) return Value::num(std::nan(""));
        r = std::max(r, x);
    }
    return Value::num(r);
}

Value mathMin(State &m, Value, const Args &a) {
    if (a.size() == 0) return Value::num(INFINITY);
    double r = num(m, a, 0);
    for (size_t i = 1; i < a.size(); ++i) {
        double x = num(m, a, i);
        if (std::isnan(x) || std::isnan(r)) return Value::num(std::nan(""));
        r = std::min(r, x);
    }
    return Value::num(r);
}

Value mathRandom(State &m, Value, const Args &) {
    return Value::num(m.randomUnit());
}

// --- Date ---

}  // namespace

// Counts whole seconds scaled to milliseconds, so the value is a multiple of 1000.
Value dateNow(State &m) {
    (void)m;
    return Value::num(static_cast<double>(std::time(nullptr)) * 1000.0);
}

namespace {

// A date is a single number in primitive: milliseconds since 1970 in UTC. A value that is not a
// Date gives NaN, which the getters pass on.
double dateTime(const Value &v) {
    Obj *o = self(v);
    return o && o->kind == Kind::Date ? o->primitive.number : std::nan("");
}

// Without arguments it holds the current time, with one argument a millisecond count, and with
// more the year, month, day, hour, minute, second and millisecond. Months count from 0, and the
// day defaults to 1 because days count from 1.
Value dateConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::Date, m.dateProto);
    if (a.size() == 0) {
        o->primitive = dateNow(m);
    } else if (a.size() == 1) {
        o->primitive = Value::num(num(m, a, 0));
    } else {
        std::tm t{};
        // std::tm counts years from 1900, so 2004 is stored as 104.
        t.tm_year = static_cast<int>(num(m, a, 0)) - 1900;
        t.tm_mon = static_cast<int>(num(m, a, 1));
        t.tm_mday = a.size() > 2 ? static_cast<int>(num(m, a, 2)) : 1;
        t.tm_hour = a.size() > 3 ? static_cast<int>(num(m, a, 3)) : 0;
        t.tm_min = a.size() > 4 ? static_cast<int>(num(m, a, 4)) : 0;
        t.tm_sec = a.size() > 5 ? static_cast<int>(num(m, a, 5)) : 0;
        double ms = a.size() > 6 ? num(m, a, 6) : 0;
        // timegm reads the fields as UTC, in line with gmtime_r in brokenDown. It also carries
        // fields that are out of range, so month 12 becomes January of the next year. The
        // milliseconds are simply added on.
        o->primitive = Value::num(static_cast<double>(timegm(&t)) * 1000.0 + ms);
    }
    return Value::obj(o);
}

// Splits the time into calendar fields and a millisecond remainder. NaN is replaced by 0 because
// it cannot be converted to time_t, so a caller that must report NaN has to test dateTime itself,
// as DATEPART does.
std::tm brokenDown(const Value &v, double &ms) {
    double t = dateTime(v);
    if (std::isnan(t)) t = 0;
    // Rounding down keeps the remainder between 0 and 1000 for times before 1970 too: -1 gives
    // second -1 and ms 999, where truncation would give second 0 and ms -1.
    std::time_t s = static_cast<std::time_t>(std::floor(t / 1000));
    ms = t - static_cast<double>(s) * 1000;
    std::tm r{};
    gmtime_r(&s, &r);
    return r;
}

// Defines one getter for each calendar field. The expression may use t or ms, and the cast to void
// silences the warning where t is not used.
#define DATEPART(name, expr)                                          \
    Value name(State &, Value v, const Args &) {                      \
        double ms;                                                    \
        std::tm t = brokenDown(v, ms);                                \
        (void)t;                                                      \
        if (std::isnan(dateTime(v))) return Value::num(std::nan("")); \
        return Value::num(expr);                                      \
    }
// dateGetYear returns the raw tm_year, so 2004 reads as 2004 from dateGetFullYear and as 104 from
// dateGetYear. Months run from 0 to 11, and weekday 0 is Sunday.
DATEPART(dateGetFullYear, t.tm_year + 1900)
DATEPART(dateGetYear, t.tm_year)
DATEPART(dateGetMonth, t.tm_mon)
DATEPART(dateGetDate, t.tm_mday)
DATEPART(dateGetDay, t.tm_wday)
DATEPART(dateGetHours, t.tm_hour)
DATEPART(dateGetMinutes, t.tm_min)
DATEPART(dateGetSeconds, t.tm_sec)
DATEPART(dateGetMilliseconds, ms)
#undef DATEPART

Value dateGetTime(State &, Value v, const Args &) {
    return Value::num(dateTime(v));
}

Value dateSetTime(State &m, Value v, const Args &a) {
    Obj *o = self(v);
    if (!o || o->kind != Kind::Date) return Value{};
    o->primitive = Value::num(num(m, a, 0));
    return o->primitive;
}

// Dates are kept and broken down in UTC throughout, so local time and UTC do not differ here.
Value dateGetTimezoneOffset(State &, Value, const Args &) {
    return Value::num(0);
}

// Prints UTC in the form "Sat Jan 1 00:00:00 GMT+0000 2000"; the day of the month is not padded.
// The name tables follow the numbering of tm_wday and tm_mon.
Value dateToString(State &m, Value v, const Args &) {
    double ms;
    std::tm t = brokenDown(v, ms);
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT+0000 %d", days[t.tm_wday % 7],
                  months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900);
    return m.strValue(buf);
}

// --- Key and Mouse ---

Value keyIsDown(State &m, Value, const Args &a) {
    return Value::boolean(m.keysDown.count(m.toInt32(a[0])) > 0);
}

Value keyGetCode(State &m, Value, const Args &) {
    return Value::num(m.lastKey);
}

Value keyGetAscii(State &m, Value, const Args &) {
    return Value::num(m.lastChar);
}

// Shared by Key and Mouse. An object is held only once however often it is added, and adding it
// again still answers true. Listeners stay in the order in which they were first added.
Value addListenerTo(std::vector<Obj *> &list, const Value &v) {
    if (!v.isObject()) return Value::boolean(false);
    if (std::find(list.begin(), list.end(), v.object) == list.end() && list.size() < 4096)
        list.push_back(v.object);
    return Value::boolean(true);
}

// Removes the one entry for the object and keeps the order of the others. The answer is false when
// it was not in the list.
Value removeListenerFrom(std::vector<Obj *> &list, const Value &v) {
    auto it = std::find(list.begin(), list.end(), v.isObject() ? v.object : nullptr);
    if (it == list.end()) return Value::boolean(false);
    list.erase(it);
    return Value::boolean(true);
}

Value keyAddListener(State &m, Value, const Args &a) {
    return addListenerTo(m.keyListeners, a[0]);
}

Value keyRemoveListener(State &m, Value, const Args &a) {
    return removeListenerFrom(m.keyListeners, a[0]);
}

Value mouseAddListener(State &m, Value, const Args &a) {
    return addListenerTo(m.mouseListeners, a[0]);
}

Value mouseRemoveListener(State &m, Value, const Args &a) {
    return removeListenerFrom(m.mouseListeners, a[0]);
}

Value mouseShowHide(State &, Value, const Args &) {
    return Value::num(1);
}

// Stands in for members that scripts may call without any effect here, such as Selection.setFocus,
// and serves as the plain call of the Function and MovieClip classes. The result is undefined.
Value nothing(State &, Value, const Args &) {
    return Value{};
}

Value selectionGetFocus(State &, Value, const Args &) {
    return Value::null();
}

// The Selection index getters answer -1, which goes with selectionGetFocus answering null: no text
// field has the focus.
Value minusOne(State &, Value, const Args &) {
    return Value::num(-1);
}

// --- Color ---

Value colorConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::Color, m.colorProto);
    o->target = m.clipOf(a[0]);
    if (!o->target && !a[0].isNullish() && m.current)
        o->target = m.resolvePath(m.running ? m.running : m.root, m.toString(a[0]));
    return Value::obj(o);
}

// The Color methods come through here, and a null result makes the setters do nothing and the
// getters return their defaults.
Program *colorTarget(const Value &v) {
    Obj *o = self(v);
    return o && o->kind == Kind::Color ? o->target : nullptr;
}

// Paints the clip in one flat colour: the colour multipliers become 0, so only the offsets remain.
// 0xFF8000 gives the offsets 255, 128 and 0.
Value colorSetRGB(State &m, Value v, const Args &a) {
    Program *p = colorTarget(v);
    if (!p) return Value{};
    uint32_t rgb = static_cast<uint32_t>(m.toInt32(a[0]));
    ClipState &c = p->clipState();
    // Alpha is read before the transform is reset below and put back afterwards, so that setting a
    // colour does not alter the clip's transparency.
    float alpha = c.hasCxform ? c.cxform.alphaMul : 1.0f;
    int32_t alphaAdd = c.hasCxform ? c.cxform.alphaAdd : 0;
    c.cxform = Cxform{};
    c.cxform.redMul = c.cxform.greenMul = c.cxform.blueMul = 0;
    c.cxform.redAdd = static_cast<int32_t>(rgb >> 16 & 0xFF);
    c.cxform.greenAdd = static_cast<int32_t>(rgb >> 8 & 0xFF);
    c.cxform.blueAdd = static_cast<int32_t>(rgb & 0xFF);
    c.cxform.alphaMul = alpha;
    c.cxform.alphaAdd = alphaAdd;
    c.hasCxform = true;
    // The clip's state was written directly, so the root has to be told that the picture needs
    // drawing again.
    if (m.root) m.root->markDirty();
    return Value{};
}

// Rebuilds the colour from the offsets alone, so it returns what colorSetRGB stored. The
// multipliers play no part, and a clip without a transform gives 0.
Value colorGetRGB(State &, Value v, const Args &) {
    Program *p = colorTarget(v);
    if (!p || !p->clipState().hasCxform) return Value::num(0);
    const Cxform &x = p->clipState().cxform;
    return Value::num((x.redAdd & 0xFF) << 16 | (x.greenAdd & 0xFF) << 8 | (x.blueAdd & 0xFF));
}

// Changes only the parts that the object defines, so { ra: 50 } sets the red multiplier to 0.5 and
// leaves the others. Multipliers are percentages, offsets plain integers.
Value colorSetTransform(State &m, Value v, const Args &a) {
    Program *p = colorTarget(v);
    if (!p || !a[0].isObject()) return Value{};
    ClipState &c = p->clipState();
    // While hasCxform is false, the content of cxform does not count. It is reset first so that
    // fields the script leaves out start from the defaults and not from old values.
    if (!c.hasCxform) c.cxform = Cxform{};
    c.hasCxform = true;
    Obj *t = a[0].object;
    auto field = [&](const char *name, float &mul) {
        Value x = m.get(t, name);
        if (!x.isUndefined()) mul = static_cast<float>(m.toNumber(x) / 100);
    };
    auto offset = [&](const char *name, int32_t &add) {
        Value x = m.get(t, name);
        if (!x.isUndefined()) add = m.toInt32(x);
    };
    field("ra", c.cxform.redMul);
    field("ga", c.cxform.greenMul);
    field("ba", c.cxform.blueMul);
    field("aa", c.cxform.alphaMul);
    offset("rb", c.cxform.redAdd);
    offset("gb", c.cxform.greenAdd);
    offset("bb", c.cxform.blueAdd);
    offset("ab", c.cxform.alphaAdd);
    if (m.root) m.root->markDirty();
    return Value{};
}

// Uses the same names and the same scale of 100 as colorSetTransform, so its result can be passed
// back there. The object is new, and changing it does not change the clip.
Value colorGetTransform(State &m, Value v, const Args &) {
    Program *p = colorTarget(v);
    Obj *o = m.makeObject();
    Cxform x = p && p->clipState().hasCxform ? p->clipState().cxform : Cxform{};
    m.put(o, "ra", Value::num(x.redMul * 100.0));
    m.put(o, "rb", Value::num(x.redAdd));
    m.put(o, "ga", Value::num(x.greenMul * 100.0));
    m.put(o, "gb", Value::num(x.greenAdd));
    m.put(o, "ba", Value::num(x.blueMul * 100.0));
    m.put(o, "bb", Value::num(x.blueAdd));
    m.put(o, "aa", Value::num(x.alphaMul * 100.0));
    m.put(o, "ab", Value::num(x.alphaAdd));
    return Value::obj(o);
}

// --- Sound ---

Value soundConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::Sound, m.soundProto);
    o->target = m.clipOf(a[0]);
    return Value::obj(o);
}

Obj *soundObj(const Value &v) {
    Obj *o = self(v);
    return o && o->kind == Kind::Sound ? o : nullptr;
}

// Looks the linkage name up among the movie's exports. An unknown name stores 0, which soundStart
// takes as nothing to play, and so replaces a sound attached earlier.
Value soundAttach(State &m, Value v, const Args &a) {
    Obj *o = soundObj(v);
    if (!o) return Value{};
    auto it = m.exports.find(m.key(text(m, a, 0)));
    o->soundId = it == m.exports.end() ? 0 : it->second;
    return Value{};
}

Value soundStart(State &m, Value v, const Args &) {
    Obj *o = soundObj(v);
    if (!o || !o->soundId || !m.mixer || !m.root) return Value{};
    Character *c = m.root->findCharacter(o->soundId);
    // The type has to be checked before the static_cast, because an exported id can belong to a
    // character of another kind.
    if (c && c->getType() == CharSound) m.mixer->startSound(static_cast<Sound *>(c));
    return Value{};
}

// Stops what the mixer is playing without looking at this object's own sound.
Value soundStop(State &m, Value, const Args &) {
    if (m.mixer) m.mixer->stopSounds();
    return Value{};
}

Value soundSetVolume(State &m, Value v, const Args &a) {
    if (Obj *o = soundObj(v)) o->volume = m.toInt32(a[0]);
    return Value{};
}

Value soundGetVolume(State &, Value v, const Args &) {
    Obj *o = soundObj(v);
    return Value::num(o ? o->volume : 100);
}

Value soundSetPan(State &m, Value v, const Args &a) {
    if (Obj *o = soundObj(v)) o->pan = m.toInt32(a[0]);
    return Value{};
}

Value soundGetPan(State &, Value v, const Args &) {
    Obj *o = soundObj(v);
    return Value::num(o ? o->pan : 0);
}

// --- TextFormat ---

Value textFormatConstruct(State &m, Value, const Args &a) {
    Obj *o = m.make(Kind::TextFormat, m.textFormatProto);
    static const char *const kFields[] = {"font",        "size",   "color",  "bold",  "italic",
                                          "underline",   "url",    "target", "align", "leftMargin",
                                          "rightMargin", "indent", "leading"};
    for (size_t i = 0; i < 13; ++i) m.put(o, kFields[i], i < a.size() ? a[i] : Value::null());
    m.put(o, "blockIndent", Value::null());
    m.put(o, "tabStops", Value::null());
    m.put(o, "bullet", Value::null());
    return Value::obj(o);
}

// --- MovieClip ---

Program *clip(const Value &v) {
    Obj *o = self(v);
    return o && o->kind == Kind::Clip ? o->clip : nullptr;
}

// Scripts count depths from the timeline's lowest: a depth the file places at reads 16384 less,
// and a depth a script names lies that much higher on the display list.
constexpr int32_t kDepthOffset = 16384;

// Depth 1 from a script becomes 16385, and -16384 becomes 0. The sum is made in 64 bits and
// clamped, so a depth close to INT32_MAX saturates and does not overflow.
int32_t scriptDepth(int32_t depth) {
    const int64_t d = int64_t{depth} + kDepthOffset;
    return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

Value clipPlay(State &m, Value v, const Args &) {
    m.clipControl(clip(v), ActionPlay, 0, nullptr, false);
    return Value{};
}

Value clipStop(State &m, Value v, const Args &) {
    m.clipControl(clip(v), ActionStop, 0, nullptr, false);
    return Value{};
}

// The step is followed by a stop, so a clip that was playing rests on the new frame. clipPrevFrame
// does the same in the other direction.
Value clipNextFrame(State &m, Value v, const Args &) {
    Program *p = clip(v);
    m.clipControl(p, ActionNextFrame, 0, nullptr, false);
    m.clipControl(p, ActionStop, 0, nullptr, false);
    return Value{};
}

Value clipPrevFrame(State &m, Value v, const Args &) {
    Program *p = clip(v);
    m.clipControl(p, ActionPreviousFrame, 0, nullptr, false);
    m.clipControl(p, ActionStop, 0, nullptr, false);
    return Value{};
}

Value clipGotoAndPlay(State &m, Value v, const Args &a) {
    m.clipGotoValue(clip(v), a[0], true);
    return Value{};
}

// The stop is sent only if clipGotoValue reports success. A failed jump therefore leaves a playing
// clip playing.
Value clipGotoAndStop(State &m, Value v, const Args &a) {
    Program *p = clip(v);
    if (m.clipGotoValue(p, a[0], false)) m.clipControl(p, ActionStop, 0, nullptr, false);
    return Value{};
}

Value clipDuplicate(State &m, Value v, const Args &a) {
    Program *made = m.cloneClip(clip(v), text(m, a, 0), scriptDepth(m.toInt32(a[1])));
    return made ? Value::obj(m.clipObject(made)) : Value{};
}

Value clipRemove(State &m, Value v, const Args &) {
    m.removeClip(clip(v));
    return Value{};
}

// The arguments are the linkage name, the new clip's name and the depth, with an optional object
// whose properties are given to the new clip. Undefined comes back when no clip was made.
Value clipAttachMovie(State &m, Value v, const Args &a) {
    Program *made =
        m.attachClip(clip(v), text(m, a, 0), text(m, a, 1), scriptDepth(m.toInt32(a[2])));
    if (!made) return Value{};
    Obj *o = m.clipObject(made);
    // Copies the object's own property list, not what it inherits, and goes through m.set as a
    // script's assignment would.
    if (a[3].isObject())
        for (const Prop &p : a[3].object->props) m.set(o, p.name, p.value);
    return Value::obj(o);
}

Value clipCreateEmpty(State &m, Value v, const Args &a) {
    Program *p = clip(v);
    if (!p || !m.clipAllowed()) return Value{};
    // The name is a temporary string that lives only until this call returns, so its pointer must
    // not be kept.
    Program *made = p->placeEmptyClip(scriptDepth(m.toInt32(a[1])), text(m, a, 0).c_str());
    return made ? Value::obj(m.clipObject(made)) : Value{};
}

// Serves getBytesLoaded and getBytesTotal alike. The two are therefore equal at all times, and a
// script that waits for loading to finish goes on at once. The size is the root movie's, whichever
// clip is asked.
Value clipBytes(State &m, Value, const Args &) {
    return Value::num(m.root ? m.root->movieBytes() : 0);
}

// Undoes scriptDepth for reading: display list depth 16385 is reported as 1.
Value clipGetDepth(State &, Value v, const Args &) {
    Program *p = clip(v);
    return Value::num(p ? p->clipState().depth - kDepthOffset : 0);
}

// Depths belong to the parent's display list, so a clip without a parent cannot be moved. Another
// clip's depth is already in that scale, while a number from the script needs the offset: 5
// becomes 16389.
Value clipSwapDepths(State &m, Value v, const Args &a) {
    Program *p = clip(v);
    if (!p || !p->clipState().parent) return Value{};
    int32_t depth;
    if (Program *other = m.clipOf(a[0]))
        depth = other->clipState().depth;
    else
        depth = scriptDepth(m.toInt32(a[0]));
    p->clipState().parent->swapDepths(p->clipState().depth, depth);
    return Value{};
}

// Records the drag in the State, where one clip at a time can be dragged. Called on something that
// is no clip, it stores nullptr and so ends a running drag.
Value clipStartDrag(State &m, Value v, const Args &a) {
    Program *p = clip(v);
    m.dragged = p;
    m.dragLock = m.toBoolean(a[0]);
    if (p && !m.dragLock) {
        const Matrix pm = p->placementMatrix();
        // Without the lock, the distance between clip and pointer is kept, so the clip does not
        // jump when the drag begins. A clip at 300 with the pointer at 260 stores 40. With the
        // lock the distance is 0, and the clip sits at the pointer.
        m.dragDX = pm.tx - m.mouseX;
        m.dragDY = pm.ty - m.mouseY;
    } else {
        m.dragDX = m.dragDY = 0;
    }
    return Value{};
}

Value clipStopDrag(State &m, Value, const Args &) {
    m.dragged = nullptr;
    return Value{};
}

// Without a target clip the matrix stays the identity, and the bounds are in the clip's own space.
// With one, they go through stage space into the target's space.
Value clipGetBounds(State &m, Value v, const Args &a) {
    Program *p = clip(v);
    Obj *o = m.makeObject();
    Rect r;
    Matrix to = Matrix{};
    if (p) {
        Program *space = m.clipOf(a[0]);
        const Matrix own = p->stageMatrix();
        if (space) {
            // Into the other clip's space: its stage matrix inverted, after ours.
            const Matrix other = space->stageMatrix();
            // The inverse is used for its scale and rotation only. Its translation is zeroed
            // because shift already takes the target's position away, and it would otherwise count
            // twice. With unscaled clips at 500 and 300, the result moves by 200 units, or 10
            // pixels.
            Matrix inv = other.invert();
            inv.tx = 0;
            inv.ty = 0;
            Matrix shift;
            shift.tx = -other.tx;
            shift.ty = -other.ty;
            to = inv * (shift * own);
        }
        // When boundsIn reports none, r is set back to a default Rect, so nothing half written
        // reaches the script.
        if (!p->boundsIn(to, r)) r = Rect{};
    }
    // The display list measures in twips, 20 to a pixel, while scripts work in pixels.
    m.put(o, "xMin", Value::num(r.xmin / 20.0));
    m.put(o, "xMax", Value::num(r.xmax / 20.0));
    m.put(o, "yMin", Value::num(r.ymin / 20.0));
    m.put(o, "yMax", Value::num(r.ymax / 20.0));
    return Value::obj(o);
}

// Converts a script's point object in place: to twips, through the matrix or its inverse, and back
// to pixels. At scale 2 with tx 100, x = 10 becomes 200 * 2 + 100 = 500 twips, or 25; the inverse
// takes 25 back to 10.
void transformPoint(State &m, const Value &point, const Matrix &mat, bool inverse) {
    if (!point.isObject()) return;
    double x = m.toNumber(m.get(point.object, "x")) * 20;
    double y = m.toNumber(m.get(point.object, "y")) * 20;
    double rx, ry;
    if (!inverse) {
        rx = mat.a * x + mat.b * y + mat.tx;
        ry = mat.c * x + mat.d * y + mat.ty;
    } else {
        const double det = static_cast<double>(mat.a) * mat.d - static_cast<double>(mat.b) * mat.c;
        // A matrix that flattens the clip to a line or a point has no inverse; the point then
        // keeps its old values instead of being divided by zero.
        if (det == 0) return;
        const double dx = x - mat.tx, dy = y - mat.ty;
        rx = (mat.d * dx - mat.b * dy) / det;
        ry = (-mat.c * dx + mat.a * dy) / det;
    }
    m.set(point.object, "x", Value::num(rx / 20));
    m.set(point.object, "y", Value::num(ry / 20));
}

Value clipLocalToGlobal(State &m, Value v, const Args &a) {
    if (Program *p = clip(v)) transformPoint(m, a[0], p->stageMatrix(), false);
    return Value{};
}

Value clipGlobalToLocal(State &m, Value v, const Args &a) {
    if (Program *p = clip(v)) transformPoint(m, a[0], p->stageMatrix(), true);
    return Value{};
}

// Has two forms: a point in stage pixels, or another clip. Both compare bounding boxes in stage
// space, and edges count as inside. Something without bounds hits nothing.
Value clipHitTest(State &m, Value v, const Args &a) {
    Program *p = clip(v);
    if (!p) return Value::boolean(false);
    Rect r;
    if (!p->boundsIn(p->stageMatrix(), r)) return Value::boolean(false);
    if (a.size() >= 2 && !a[0].isObject()) {
        const double x = num(m, a, 0) * 20, y = num(m, a, 1) * 20;
        return Value::boolean(x >= r.xmin && x <= r.xmax && y >= r.ymin && y <= r.ymax);
    }
    Program *other = m.clipOf(a[0]);
    if (!other) return Value::boolean(false);
    Rect o;
    if (!other->boundsIn(other->stageMatrix(), o)) return Value::boolean(false);
    // Two boxes overlap when each begins no later than the other ends, on both axes.
    return Value::boolean(r.xmin <= o.xmax && o.xmin <= r.xmax && r.ymin <= o.ymax &&
                          o.ymin <= r.ymax);
}

Value clipGetURL(State &m, Value, const Args &a) {
    if (!m.root) return Value{};
    // The texts are stored in m.urls because requestUrl receives bare pointers, which stay valid
    // beyond this call that way. Asking for the same text again reuses the stored entry.
    auto u = m.urls.insert(text(m, a, 0)).first;
    auto t = m.urls.insert(a.size() > 1 ? text(m, a, 1) : "").first;
    m.root->requestUrl(u->c_str(), t->c_str());
    return Value{};
}

// Ties a class together: the function points to its prototype, the prototype points back through
// constructor, and the name goes into the global object. The flags keep these links out of a
// script's enumeration. The function is returned so that the caller can add static members.
Obj *makeClass(State &m, Obj *proto, NativeFn fn, NativeFn ctor, const char *name) {
    Obj *f = m.makeNative(fn, ctor);
    m.put(f, "prototype", Value::obj(proto), DontEnum | DontDelete);
    m.put(proto, "constructor", Value::obj(f), DontEnum);
    m.put(m.global, name, Value::obj(f), DontEnum);
    return f;
}

Value plainConstruct(State &m, Value, const Args &) {
    return Value::obj(m.makeObject());
}

}  // namespace

// Fills a new State. The prototypes come first and the classes after them, since makeClass needs
// an existing prototype to link to.
void State::installBuiltins() {
    // This is the root of the prototype chains and has no parent. It must be made first, because
    // the other prototypes and the global object below name it as theirs.
    objectProto = make(Kind::Plain, nullptr);
    functionProto = make(Kind::Plain, objectProto);
    global = make(Kind::Plain, objectProto);
    arrayProto = make(Kind::Plain, objectProto);
    stringProto = make(Kind::Plain, objectProto);
    numberProto = make(Kind::Plain, objectProto);
    booleanProto = make(Kind::Plain, objectProto);
    clipProto = make(Kind::Plain, objectProto);
    dateProto = make(Kind::Plain, objectProto);
    colorProto = make(Kind::Plain, objectProto);
    soundProto = make(Kind::Plain, objectProto);
    textFormatProto = make(Kind::Plain, objectProto);

    makeClass(*this, objectProto, objectCtor, nullptr, "Object");
    setNative(objectProto, "toString", objectToString);
    setNative(objectProto, "valueOf", objectValueOf);
    setNative(objectProto, "hasOwnProperty", objectHasOwnProperty);
    setNative(objectProto, "isPropertyEnumerable", objectIsPropertyEnumerable);
    setNative(objectProto, "isPrototypeOf", objectIsPrototypeOf);
    setNative(objectProto, "addProperty", objectAddProperty);
    Obj *objectClass = get(global, "Object").object;
    setNative(objectClass, "registerClass", objectRegisterClass);

    makeClass(*this, functionProto, nothing, nullptr, "Function");
    setNative(functionProto, "call", functionCall);
    setNative(functionProto, "apply", functionApply);

    makeClass(*this, arrayProto, arrayCtor, arrayCtor, "Array");
    setNative(arrayProto, "push", arrayPush);
    setNative(arrayProto, "pop", arrayPop);
    setNative(arrayProto, "shift", arrayShift);
    setNative(arrayProto, "unshift", arrayUnshift);
    setNative(arrayProto, "join", arrayJoinMethod);
    setNative(arrayProto, "toString", arrayToString);
    setNative(arrayProto, "slice", arraySlice);
    setNative(arrayProto, "splice", arraySplice);
    setNative(arrayProto, "concat", arrayConcat);
    setNative(arrayProto, "reverse", arrayReverse);
    setNative(arrayProto, "sort", arraySort);
    Obj *arrayClass = get(global, "Array").object;
    // arraySort tests bits 1, 2 and 16 as plain numbers, so these values and its masks have to
    // change together.
    put(arrayClass, "CASEINSENSITIVE", Value::num(1), DontEnum);
    put(arrayClass, "DESCENDING", Value::num(2), DontEnum);
    put(arrayClass, "UNIQUESORT", Value::num(4), DontEnum);
    put(arrayClass, "RETURNINDEXEDARRAY", Value::num(8), DontEnum);
    put(arrayClass, "NUMERIC", Value::num(16), DontEnum);

    Obj *stringClass = makeClass(*this, stringProto, stringCtor, stringConstruct, "String");
    setNative(stringClass, "fromCharCode", stringFromCharCode);
    setNative(stringProto, "toString", stringToString);
    // For a string, toString and valueOf agree: both give the bare text, also from a String
    // object.
    setNative(stringProto, "valueOf", stringToString);
    setNative(stringProto, "charAt", stringCharAt);
    setNative(stringProto, "charCodeAt", stringCharCodeAt);
    setNative(stringProto, "indexOf", stringIndexOf);
    setNative(stringProto, "lastIndexOf", stringLastIndexOf);
    setNative(stringProto, "substr", stringSubstr);
    setNative(stringProto, "substring", stringSubstring);
    setNative(stringProto, "slice", stringSlice);
    setNative(stringProto, "split", stringSplit);
    setNative(stringProto, "toUpperCase", stringToUpperCase);
    setNative(stringProto, "toLowerCase", stringToLowerCase);
    setNative(stringProto, "concat", stringConcat);

    Obj *numberClass = makeClass(*this, numberProto, numberCtor, numberConstruct, "Number");
    setNative(numberProto, "toString", numberToStringMethod);
    setNative(numberProto, "valueOf", objectValueOf);
    put(numberClass, "MAX_VALUE", Value::num(1.7976931348623157e308), DontEnum | ReadOnly);
    put(numberClass, "MIN_VALUE", Value::num(4.9406564584124654e-324), DontEnum | ReadOnly);
    put(numberClass, "NaN", Value::num(std::nan("")), DontEnum | ReadOnly);
    put(numberClass, "POSITIVE_INFINITY", Value::num(INFINITY), DontEnum | ReadOnly);
    put(numberClass, "NEGATIVE_INFINITY", Value::num(-INFINITY), DontEnum | ReadOnly);

    makeClass(*this, booleanProto, booleanCtor, booleanConstruct, "Boolean");
    setNative(booleanProto, "toString", booleanToString);
    setNative(booleanProto, "valueOf", objectValueOf);

    Obj *math = makeObject();
    put(global, "Math", Value::obj(math), DontEnum);
    setNative(math, "abs", mathAbs);
    setNative(math, "acos", mathAcos);
    setNative(math, "asin", mathAsin);
    setNative(math, "atan", mathAtan);
    setNative(math, "atan2", mathAtan2);
    setNative(math, "ceil", mathCeil);
    setNative(math, "cos", mathCos);
    setNative(math, "exp", mathExp);
    setNative(math, "floor", mathFloor);
    setNative(math, "log", mathLog);
    setNative(math, "max", mathMax);
    setNative(math, "min", mathMin);
    setNative(math, "pow", mathPow);
    setNative(math, "random", mathRandom);
    setNative(math, "round", mathRound);
    setNative(math, "sin", mathSin);
    setNative(math, "sqrt", mathSqrt);
    setNative(math, "tan", mathTan);
    put(math, "E", Value::num(M_E), DontEnum | ReadOnly);
    put(math, "LN10", Value::num(M_LN10), DontEnum | ReadOnly);
    put(math, "LN2", Value::num(M_LN2), DontEnum | ReadOnly);
    put(math, "LOG10E", Value::num(M_LOG10E), DontEnum | ReadOnly);
    put(math, "LOG2E", Value::num(M_LOG2E), DontEnum | ReadOnly);
    put(math, "PI", Value::num(M_PI), DontEnum | ReadOnly);
    put(math, "SQRT1_2", Value::num(M_SQRT1_2), DontEnum | ReadOnly);
    put(math, "SQRT2", Value::num(M_SQRT2), DontEnum | ReadOnly);

    makeClass(*this, dateProto, dateConstruct, dateConstruct, "Date");
    setNative(dateProto, "getTime", dateGetTime);
    // With the milliseconds as its primitive value, a date can be subtracted and compared like a
    // number.
    setNative(dateProto, "valueOf", dateGetTime);
    setNative(dateProto, "setTime", dateSetTime);
    setNative(dateProto, "getFullYear", dateGetFullYear);
    setNative(dateProto, "getYear", dateGetYear);
    setNative(dateProto, "getMonth", dateGetMonth);
    setNative(dateProto, "getDate", dateGetDate);
    setNative(dateProto, "getDay", dateGetDay);
    setNative(dateProto, "getHours", dateGetHours);
    setNative(dateProto, "getMinutes", dateGetMinutes);
    setNative(dateProto, "getSeconds", dateGetSeconds);
    setNative(dateProto, "getMilliseconds", dateGetMilliseconds);
    // The UTC getters share the functions of the local ones, because brokenDown works in UTC and
    // the timezone offset is reported as 0.
    setNative(dateProto, "getUTCFullYear", dateGetFullYear);
    setNative(dateProto, "getUTCMonth", dateGetMonth);
    setNative(dateProto, "getUTCDate", dateGetDate);
    setNative(dateProto, "getUTCDay", dateGetDay);
    setNative(dateProto, "getUTCHours", dateGetHours);
    setNative(dateProto, "getUTCMinutes", dateGetMinutes);
    setNative(dateProto, "getUTCSeconds", dateGetSeconds);
    setNative(dateProto, "getUTCMilliseconds", dateGetMilliseconds);
    setNative(dateProto, "getTimezoneOffset", dateGetTimezoneOffset);
    setNative(dateProto, "toString", dateToString);

    // Kept as a member of the State, unlike the Mouse and Selection objects below, which are
    // reachable only through the global object here.
    keyObject = makeObject();
    put(global, "Key", Value::obj(keyObject), DontEnum);
    setNative(keyObject, "isDown", keyIsDown);
    setNative(keyObject, "getCode", keyGetCode);
    setNative(keyObject, "getAscii", keyGetAscii);
    setNative(keyObject, "addListener", keyAddListener);
    setNative(keyObject, "removeListener", keyRemoveListener);
    setNative(keyObject, "isToggled", nothing);
    static const struct {
        const char *name;
        int32_t code;
    } kKeys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46},
                 {"DOWN", 40},     {"END", 35},      {"ENTER", 13},   {"ESCAPE", 27},
                 {"HOME", 36},     {"INSERT", 45},   {"LEFT", 37},    {"PGDN", 34},
                 {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},
                 {"TAB", 9},       {"UP", 38}};
    // These codes are what scripts pass to isDown, which looks them up in keysDown, so that set
    // has to use the same numbering.
    for (const auto &k : kKeys) put(keyObject, k.name, Value::num(k.code), DontEnum | ReadOnly);

    Obj *mouse = makeObject();
    put(global, "Mouse", Value::obj(mouse), DontEnum);
    setNative(mouse, "show", mouseShowHide);
    setNative(mouse, "hide", mouseShowHide);
    setNative(mouse, "addListener", mouseAddListener);
    setNative(mouse, "removeListener", mouseRemoveListener);

    Obj *selection = makeObject();
    put(global, "Selection", Value::obj(selection), DontEnum);
    setNative(selection, "getFocus", selectionGetFocus);
    setNative(selection, "setFocus", nothing);
    setNative(selection, "getBeginIndex", minusOne);
    setNative(selection, "getEndIndex", minusOne);
    setNative(selection, "getCaretIndex", minusOne);
    setNative(selection, "setSelection", nothing);
    setNative(selection, "addListener", nothing);
    setNative(selection, "removeListener", nothing);

    makeClass(*this, colorProto, colorConstruct, colorConstruct, "Color");
    setNative(colorProto, "setRGB", colorSetRGB);
    setNative(colorProto, "getRGB", colorGetRGB);
    setNative(colorProto, "setTransform", colorSetTransform);
    setNative(colorProto, "getTransform", colorGetTransform);

    makeClass(*this, soundProto, soundConstruct, soundConstruct, "Sound");
    setNative(soundProto, "attachSound", soundAttach);
    setNative(soundProto, "start", soundStart);
    setNative(soundProto, "stop", soundStop);
    setNative(soundProto, "setVolume", soundSetVolume);
    setNative(soundProto, "getVolume", soundGetVolume);
    setNative(soundProto, "setPan", soundSetPan);
    setNative(soundProto, "getPan", soundGetPan);

    makeClass(*this, textFormatProto, textFormatConstruct, textFormatConstruct, "TextFormat");

    // A MovieClip made with new is just an empty plain object, not a clip on the display list.
    // Real clips come from methods such as attachMovie and createEmptyMovieClip.
    makeClass(*this, clipProto, nothing, plainConstruct, "MovieClip");
    setNative(clipProto, "play", clipPlay);
    setNative(clipProto, "stop", clipStop);
    setNative(clipProto, "nextFrame", clipNextFrame);
    setNative(clipProto, "prevFrame", clipPrevFrame);
    setNative(clipProto, "gotoAndPlay", clipGotoAndPlay);
    setNative(clipProto, "gotoAndStop", clipGotoAndStop);
    setNative(clipProto, "duplicateMovieClip", clipDuplicate);
    setNative(clipProto, "removeMovieClip", clipRemove);
    setNative(clipProto, "attachMovie", clipAttachMovie);
    setNative(clipProto, "createEmptyMovieClip", clipCreateEmpty);
    setNative(clipProto, "getBytesLoaded", clipBytes);
    setNative(clipProto, "getBytesTotal", clipBytes);
    setNative(clipProto, "getDepth", clipGetDepth);
    setNative(clipProto, "swapDepths", clipSwapDepths);
    setNative(clipProto, "startDrag", clipStartDrag);
    setNative(clipProto, "stopDrag", clipStopDrag);
    setNative(clipProto, "getBounds", clipGetBounds);
    setNative(clipProto, "localToGlobal", clipLocalToGlobal);
    setNative(clipProto, "globalToLocal", clipGlobalToLocal);
    setNative(clipProto, "hitTest", clipHitTest);
    setNative(clipProto, "getURL", clipGetURL);

    setNative(global, "trace", gTrace);
    setNative(global, "parseInt", gParseInt);
    setNative(global, "parseFloat", gParseFloat);
    setNative(global, "isNaN", gIsNaN);
    setNative(global, "isFinite", gIsFinite);
    setNative(global, "escape", gEscape);
    setNative(global, "unescape", gUnescape);
    setNative(global, "getVersion", gGetVersion);
    setNative(global, "getTimer", gGetTimer);
    setNative(global, "setInterval", gSetInterval);
    setNative(global, "clearInterval", gClearInterval);
    setNative(global, "ASSetPropFlags", gASSetPropFlags);
    put(global, "NaN", Value::num(std::nan("")), DontEnum);
    put(global, "Infinity", Value::num(INFINITY), DontEnum);
}

}  // namespace avm
