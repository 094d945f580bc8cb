// The script machine's insides, shared by its interpreter (avm.cpp) and its built-in objects
// (avm_builtins.cpp): values, objects, strings and the machine state.
#ifndef SWF_AVM_CORE_H
#define SWF_AVM_CORE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "avm.h"
#include "matrix.h"

namespace avm {

struct Obj;
struct State;

enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

// Strings are shared and immutable; their bytes are counted against the movie's limit while they
// live.
using Str = std::shared_ptr<const std::string>;

struct Value {
    Type type = Type::Undefined;
    bool flag = false;
    double number = 0;
    Obj *object = nullptr;
    Str text;

    static Value undefined() { return Value{}; }
    static Value null() {
        Value v;
        v.type = Type::Null;
        return v;
    }
    static Value boolean(bool b) {
        Value v;
        v.type = Type::Boolean;
        v.flag = b;
        return v;
    }
    static Value num(double n) {
        Value v;
        v.type = Type::Number;
        v.number = n;
        return v;
    }
    static Value str(Str s) {
        Value v;
        v.type = Type::String;
        v.text = std::move(s);
        return v;
    }
    static Value obj(Obj *o) {
        if (!o) return null();
        Value v;
        v.type = Type::Object;
        v.object = o;
        return v;
    }
    bool isUndefined() const { return type == Type::Undefined; }
    bool isNull() const { return type == Type::Null; }
    bool isNullish() const { return type == Type::Undefined || type == Type::Null; }
    bool isString() const { return type == Type::String; }
    bool isNumber() const { return type == Type::Number; }
    bool isObject() const { return type == Type::Object; }
    const std::string &s() const;
};

enum PropFlag : uint8_t {
    DontEnum = 0x01,
    DontDelete = 0x02,
    ReadOnly = 0x04,
};

struct Prop {
    std::string name;
    Value value;
    uint8_t flags = 0;
    Obj *getter = nullptr;  // addProperty
    Obj *setter = nullptr;
};

enum class Kind : uint8_t {
    Plain,
    Function,
    Array,
    Clip,
    Boxed,  // a String, Number or Boolean object
    Date,
    Color,
    Sound,
    TextFormat,
};

struct Args {
    const Value *values = nullptr;
    size_t count = 0;
    const Value &operator[](size_t i) const;
    size_t size() const { return count; }
};

using NativeFn = Value (*)(State &m, Value self, const Args &args);

// A function a script defined: its body, parameters and the scope it was made in.
struct ScriptFn {
    ActionBytes body;
    std::string name;
    std::vector<std::string> params;
    std::vector<uint8_t> paramRegisters;  // DefineFunction2: 0 for a parameter held by name
    uint8_t registerCount = 0;
    uint16_t flags2 = 0;
    bool v2 = false;
    std::vector<Obj *> scope;  // outermost first
    std::shared_ptr<std::vector<Str>> pool;
    Program *timeline = nullptr;  // the timeline it was defined on
};

struct Obj {
    Kind kind = Kind::Plain;
    Obj *proto = nullptr;
    std::vector<Prop> props;
    std::unordered_map<std::string, uint32_t> index;  // key (folded unless case counts) -> prop

    // Function.
    NativeFn native = nullptr;
    NativeFn construct = nullptr;  // a native constructor's own way when called with new
    std::unique_ptr<ScriptFn> script;
    // Array.
    std::vector<Value> elements;
    // Clip.
    Program *clip = nullptr;
    // Boxed, Date (its time), Color and Sound (their target clip).
    Value primitive;
    Program *target = nullptr;
    // Sound.
    int32_t soundId = 0;
    int32_t volume = 100;
    int32_t pan = 0;
};

// A timer made by setInterval.
struct Interval {
    int32_t id = 0;
    Obj *function = nullptr;
    Obj *object = nullptr;  // for the object-and-method form
    std::string method;
    std::vector<Value> args;
    uint32_t periodMs = 0;
    uint32_t dueMs = 0;
};

// Why a script stopped before its end.
enum class Stop : uint8_t { None, Actions, CallDepth, Stack, Objects, Strings };

struct Frame;

struct State {
    State(int32_t version, MovieBudget &budget);
    ~State();

    int32_t version;
    MovieBudget &budget;
    bool caseSensitive;

    // Objects live until the machine goes; the limit bounds how many.
    std::vector<std::unique_ptr<Obj>> objects;
    int64_t stringBytes = 0;
    Stop stop = Stop::None;
    uint32_t reported = 0;  // limits already reported, one bit per Stop
    int32_t stopped = 0;
    int32_t callDepth = 0;

    Obj *global = nullptr;
    Obj *objectProto = nullptr;
    Obj *functionProto = nullptr;
    Obj *arrayProto = nullptr;
    Obj *stringProto = nullptr;
    Obj *numberProto = nullptr;
    Obj *booleanProto = nullptr;
    Obj *clipProto = nullptr;
    Obj *dateProto = nullptr;
    Obj *colorProto = nullptr;
    Obj *soundProto = nullptr;
    Obj *textFormatProto = nullptr;
    Obj *keyObject = nullptr;

    Program *root = nullptr;
    std::unordered_map<Program *, Obj *> clipObjects;
    std::unordered_map<const ActionRecord *, ActionBytes> lists;
    std::unordered_map<int32_t, std::vector<ActionBytes>> initLists;
    std::unordered_set<int32_t> initDone;
    std::unordered_map<std::string, int32_t> exports;
    // URLs handed to the host stay valid until the movie goes.
    std::unordered_set<std::string> urls;
    std::vector<Interval> intervals;
    int32_t nextInterval = 1;
    uint32_t nowMs = 0;
    uint32_t startMs = 0;
    bool clockStarted = false;
    uint64_t random = 0x2545F4914F6CDD1Dull;

    int32_t mouseX = 0, mouseY = 0;
    bool mouseDown = false;
    int32_t lastKey = 0, lastChar = 0;
    std::unordered_set<int32_t> keysDown;
    std::vector<Obj *> keyListeners;
    std::vector<Obj *> mouseListeners;
    Program *dragged = nullptr;
    // Clips scripts made that are still on a stage, against their limit.
    int64_t liveClips = 0;
    static constexpr int64_t kMaxScriptClips = 1 << 16;
    bool clipAllowed();
    bool dragLock = false;
    int32_t dragDX = 0, dragDY = 0;

    ActionMachine::TraceHandler trace = nullptr;
    void *traceData = nullptr;
    ActionMachine::MessageHandler message = nullptr;
    void *messageData = nullptr;
    ActionMachine::QualityToggle qualityToggle = nullptr;
    void *qualityData = nullptr;
    SoundOutput *mixer = nullptr;

    // --- Making ---
    Obj *make(Kind kind, Obj *proto);
    Obj *makeObject() { return make(Kind::Plain, objectProto); }
    Obj *makeArray() { return make(Kind::Array, arrayProto); }
    Obj *makeNative(NativeFn fn, NativeFn construct = nullptr);
    Str makeStr(std::string text);
    Value strValue(std::string text) { return Value::str(makeStr(std::move(text))); }
    bool stopping() const { return stop != Stop::None; }
    void halt(Stop why);
    void reportMessage(int32_t level, const std::string &text);

    // --- Properties ---
    std::string key(std::string_view name) const;
    Prop *findOwn(Obj *o, std::string_view name);
    // Along the prototype chain.
    Prop *find(Obj *o, std::string_view name, Obj **holder = nullptr);
    Value get(Obj *o, std::string_view name);
    Value getMember(const Value &base, std::string_view name);
    void put(Obj *o, std::string_view name, const Value &v, uint8_t flags = 0);
    void set(Obj *o, std::string_view name, const Value &v);
    void setMember(const Value &base, std::string_view name, const Value &v);
    bool remove(Obj *o, std::string_view name);
    void setNative(Obj *o, const char *name, NativeFn fn, NativeFn construct = nullptr);
    // The enumerable names, newest first.
    std::vector<std::string> enumerate(Obj *o);

    // --- Conversions ---
    double toNumber(const Value &v);
    std::string toString(const Value &v);
    bool toBoolean(const Value &v);
    Value toPrimitive(const Value &v, bool preferString);
    int32_t toInt32(const Value &v);
    Obj *toObject(const Value &v);
    std::string typeOf(const Value &v);
    static std::string numberToString(double n);
    double stringToNumber(const std::string &s, bool version4);

    // --- Calls ---
    Value call(Obj *function, Value self, const Args &args);
    Value callMethod(const Value &self, std::string_view name, const Args &args);
    Value construct(Obj *function, const Args &args);
    bool isCallable(const Value &v) const {
        return v.isObject() && v.object->kind == Kind::Function;
    }
    bool instanceOf(const Value &v, Obj *ctor);

    // --- Clips ---
    Obj *clipObject(Program *p);
    Program *clipOf(const Value &v);
    std::string targetPath(Program *p, bool slashes = false);
    Program *findChild(Program *p, std::string_view name);
    // A target path, slashes or dots, from base; null when it leads nowhere.
    Program *resolvePath(Program *base, std::string_view path);
    Value clipProperty(Program *p, int32_t index);
    void setClipProperty(Program *p, int32_t index, const Value &v);
    static int32_t clipPropertyIndex(std::string_view name);
    // Runs the list as a script of timeline (frame actions, events).
    uint32_t runList(Program &timeline, const ActionBytes &list, Obj *thisObj);
    void runInitLists(int32_t spriteId);
    void clipControl(Program *p, uint8_t code, int32_t frame, const char *label, bool play);
    bool clipGotoValue(Program *p, const Value &frame, bool play);
    Program *cloneClip(Program *source, const std::string &name, int32_t depth);
    Program *attachClip(Program *parent, const std::string &id, const std::string &name,
                        int32_t depth);
    void removeClip(Program *p);
    void traceText(const std::string &text);
    double randomUnit();

    // The interpreter's frame of the script running now, for natives that need it.
    Frame *current = nullptr;
    uint32_t status = 0;  // status bits of the list running now, for its own timeline
    Program *running = nullptr;

    // Built-ins (avm_builtins.cpp).
    void installBuiltins();
    bool builtinsInstalled = false;
};

// Case folding of names for versions below 7.
std::string fold(std::string_view s);

// Built-in helpers shared with the interpreter.
Value arrayJoin(State &m, Obj *a, const std::string &separator);
void arraySetLength(State &m, Obj *a, double length);
bool arrayIndex(std::string_view name, uint32_t &index);
Value dateNow(State &m);

}  // namespace avm

struct ActionMachine::State : avm::State {
    using avm::State::State;
};

#endif
