// The script machine: action lists built with the SWF writer, run in a movie of their version,
// and the lines their trace calls give. One table per group of actions; then the clips as
// objects, their events, and the limits that stop a runaway script.
#include "avm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "displaylist.h"
#include "flash.h"
#include "flashmovie.h"
#include "program.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// What one run of a movie gives back. The two handlers below fill it through a plain pointer, so
// it has to stay in place until the movie's last FlashRun has returned.
struct Played {
    std::vector<std::string> lines;
    std::vector<std::string> messages;
};

// The cast rests on the registration: the data pointer passed to FlashSetTraceHandler must be the
// address of a Played. The text is copied into a std::string at once, so nothing here keeps the
// engine's pointer.
void collectTrace(const char *text, void *data) {
    static_cast<Played *>(data)->lines.push_back(text);
}

// The number that comes with a message is dropped; the tests look at the text and at how many
// messages there were.
void collectMessage(int32_t, const char *text, void *data) {
    static_cast<Played *>(data)->messages.push_back(text);
}

// Makes a movie from a malloc'ed copy of the file. When FlashCreate refuses it the copy is freed
// here and the result is null, which callers must check; on success the tests leave the buffer to
// the handle and only call FlashDestroy.
FlashHandle load(const Bytes &file) {
    unsigned char *buffer = mallocCopy(file);
    FlashHandle h = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    if (!h) std::free(buffer);
    return h;
}

// Plays the movie headless for ticks and gives what it traced and reported.
Played play(const Bytes &file, int ticks = 1) {
    Played run;
    FlashHandle h = load(file);
    if (!h) {
        // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns Played. The caller gets an empty result and the test still
        // fails.
        ADD_FAILURE() << "movie rejected";
        return run;
    }
    // Both handlers go in before the first tick, since a frame's script already runs and traces
    // there. They point at the local result, so the movie is destroyed before that is returned.
    FlashSetTraceHandler(h, collectTrace, &run);
    FlashSetMessageHandler(h, collectMessage, &run);
    // No input and no wake pointer are passed: each call only advances the movie by a tick.
    for (int t = 0; t < ticks; ++t) FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    FlashDestroy(h);
    return run;
}

// A movie of one frame holding the script.
Bytes scriptMovie(const Script &s, uint8_t version = 6, uint16_t frames = 1) {
    MovieHeader header;
    header.version = version;
    // This is only the count written in the header. The file holds one ShowFrame whatever is
    // passed, so with 2 the header promises a frame that the tags do not contain.
    header.frames = frames;
    return movie(header, {doAction(s.bytes()), showFrame(), end()});
}

// Shorthands for the tables.
Script traced(Script s) {
    // Adds a trace of whatever the script leaves on top of the stack, so that a table row can be
    // written as a bare expression.
    return s.trace();
}

// One row of a table: a script, the SWF version it runs under and the lines it must trace, in
// order. The version matters because the same bytes convert and compare differently from one
// version to another.
struct Case {
    const char *name;
    uint8_t version;
    Script script;
    std::vector<std::string> expected;
};

// Each row plays in a movie of its own, so variables, registers and stack contents cannot leak
// from one row to the next. EXPECT rather than ASSERT lets the remaining rows run after one has
// failed.
void runTable(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        Played run = play(scriptMovie(c.script, c.version));
        // The version is a uint8_t, which a stream would print as a character; int() makes it
        // print as a number.
        EXPECT_EQ(run.lines, c.expected) << c.name << " (version " << int(c.version) << ")";
    }
}

}  // namespace

// Arithmetic, comparison and logic, with the conversions each version makes.
TEST(ActionMachine, ArithmeticAndConversions) {
    // The operand pushed first is the left one: 10 then 4.5 subtracts to 5.5. In version 4 "abc"
    // and "xyz" both convert to 0 and so compare equal. The unsigned shift takes -1 as 0xFFFFFFFF,
    // and 28 places to the right leave 15. The bit operations row traces twice: 12 and 10 give 8,
    // and the second trace finds the stack empty and prints undefined.
    runTable({
        {"add numbers", 6, traced(Script().push(1.0).push(2.0).op(0x47)), {"3"}},
        {"add string and number", 6, traced(Script().push("a").push(1.0).op(0x47)), {"a1"}},
        {"sum rounds to 15 digits", 6, traced(Script().push(0.1).push(0.2).op(0x47)), {"0.3"}},
        {"subtract", 5, traced(Script().push(10.0).push(4.5).op(0x0B)), {"5.5"}},
        {"multiply strings as numbers", 4, traced(Script().push("3").push("4").op(0x0C)), {"12"}},
        {"divide by zero, version 4",
         4,
         traced(Script().push(1.0).push(0.0).op(0x0D)),
         {"#ERROR#"}},
        {"divide by zero, version 5",
         5,
         traced(Script().push(1.0).push(0.0).op(0x0D)),
         {"Infinity"}},
        {"zero by zero", 6, traced(Script().push(0.0).push(0.0).op(0x0D)), {"NaN"}},
        {"modulo", 5, traced(Script().push(7.0).push(3.0).op(0x3F)), {"1"}},
        {"equals gives 1 in version 4", 4, traced(Script().push(2.0).push(2.0).op(0x0E)), {"1"}},
        {"equals gives true in version 5",
         5,
         traced(Script().push(2.0).push(2.0).op(0x0E)),
         {"true"}},
        {"version 4 strings compare as numbers",
         4,
         traced(Script().push("abc").push("xyz").op(0x0E)),
         {"1"}},
        {"less2 compares strings by their characters",
         6,
         traced(Script().push("a").push("b").op(0x48)),
         {"true"}},
        {"less2 with NaN is undefined",
         6,
         traced(Script().push("x").push(1.0).op(0x48)),
         {"undefined"}},
        {"greater", 6, traced(Script().push(3.0).push(2.0).op(0x67)), {"true"}},
        {"equals2 number and string", 6, traced(Script().push(1.0).push("1").op(0x49)), {"true"}},
        {"strict equals number and string",
         6,
         traced(Script().push(1.0).push("1").op(0x66)),
         {"false"}},
        {"null equals undefined",
         6,
         traced(Script().pushNull().pushUndefined().op(0x49)),
         {"true"}},
        {"not", 6, traced(Script().push(0.0).op(0x12)), {"true"}},
        {"and", 4, traced(Script().push(1.0).push(0.0).op(0x10)), {"0"}},
        {"bit operations",
         6,
         traced(Script().pushInt(12).pushInt(10).op(0x60)).trace(),
         {"8", "undefined"}},
        {"unsigned shift", 6, traced(Script().pushInt(-1).pushInt(28).op(0x65)), {"15"}},
        {"to integer", 4, traced(Script().push(-3.7).op(0x18)), {"-3"}},
        {"increment", 6, traced(Script().push("41").op(0x50)), {"42"}},
        {"large numbers take an exponent", 6, traced(Script().push(1e21)), {"1e+21"}},
        {"integers print whole", 6, traced(Script().push(123456789.0)), {"123456789"}},
        {"negative zero prints 0", 6, traced(Script().push(-0.0)), {"0"}},
        {"float push", 6, traced(Script().pushFloat(1.5f)), {"1.5"}},
        {"undefined in a sum of strings is empty below 7",
         6,
         traced(Script().push("a").pushUndefined().op(0x21)),
         {"a"}},
        {"undefined traced", 6, traced(Script().pushUndefined()), {"undefined"}},
        {"boolean to number", 6, traced(Script().pushBool(true).push(1.0).op(0x47)), {"2"}},
        {"empty string to number is NaN from 5", 6, traced(Script().push("").op(0x4A)), {"NaN"}},
        {"hexadecimal string to number", 6, traced(Script().push("0x1F").op(0x4A)), {"31"}},
        {"typeof", 6, traced(Script().push("s").op(0x44)), {"string"}},
        {"typeof undefined", 6, traced(Script().pushUndefined().op(0x44)), {"undefined"}},
    });
}

// The string actions of version 4, single and multi-byte.
TEST(ActionMachine, StringActions) {
    // Extract counts characters from 1, so start 2 and length 3 take "bcd" out of "abcdef". The
    // multi-byte rows use UTF-8: the text of five bytes is three characters, and the bytes C3 A9
    // decode to code 233.
    runTable({
        {"length", 4, traced(Script().push("hello").op(0x14)), {"5"}},
        {"concatenate", 4, traced(Script().push("foo").push("bar").op(0x21)), {"foobar"}},
        {"extract", 4, traced(Script().push("abcdef").push(2.0).push(3.0).op(0x15)), {"bcd"}},
        {"extract past the end",
         4,
         traced(Script().push("abc").push(10.0).push(3.0).op(0x15)),
         {""}},
        {"string equals", 4, traced(Script().push("a").push("a").op(0x13)), {"1"}},
        {"string less", 5, traced(Script().push("abc").push("abd").op(0x29)), {"true"}},
        {"char to ascii", 4, traced(Script().push("A").op(0x32)), {"65"}},
        {"ascii to char", 4, traced(Script().push(66.0).op(0x33)), {"B"}},
        {"multi-byte length counts characters",
         6,
         traced(Script().push("\xC3\xA9t\xC3\xA9").op(0x31)),
         {"3"}},
        {"multi-byte char to code", 6, traced(Script().push("\xC3\xA9").op(0x36)), {"233"}},
    });
}

// Variables by name and path, registers, the constant pool, jumps and branches.
TEST(ActionMachine, VariablesRegistersAndJumps) {
    Script loop;
    // i = 0; sum = 0; while (i < 10) { i++; sum += i } trace(sum)
    loop.push("i").push(0.0).setVariable().push("sum").push(0.0).setVariable();
    // The branch is taken on true, so the test i < 10 is inverted first and the jump leaves the
    // loop once i reaches 10.
    loop.label("top").push("i").getVariable().push(10.0).op(0x48).op(0x12).ifTrue("done");
    // SetVariable takes the value from the top and the name from below it, which is why the name
    // is pushed before the value is worked out. With i raised before it is added, the sum is 1 + 2
    // + ... + 10 = 55.
    loop.push("i").push("i").getVariable().op(0x50).setVariable();
    loop.push("sum").push("sum").getVariable().push("i").getVariable().op(0x47).setVariable();
    loop.jump("top").label("done").push("sum").getVariable().trace();

    Script pool;
    // Entry 0 serves as the variable's name and entry 1 as its value, so a wrong index would show
    // up either as a missing variable or as the wrong text.
    pool.constants({"greeting", "hi there"}).pushConstant(0).pushConstant(1).setVariable();
    pool.pushConstant(0).getVariable().trace();

    Script registers;
    // Storing to a register leaves the value on the stack, so 0x17 pops that 7 first. The product
    // 7 * 7 = 49 then comes from the register alone.
    registers.push(7.0).storeRegister(1).op(0x17).pushRegister(1).pushRegister(1).op(0x0C).trace();

    Script paths;
    // One variable is reached in three ways: set with the slash and colon form, then read through
    // _root and by its bare name from the main timeline.
    paths.push("/:v").push("root var").setVariable().push("_root.v").getVariable().trace();
    paths.push("v").getVariable().trace();

    Script caseless;
    caseless.push("Score").push(5.0).setVariable().push("score").getVariable().trace();

    runTable({
        {"loop", 5, loop, {"55"}},
        {"constant pool", 5, pool, {"hi there"}},
        {"registers", 5, registers, {"49"}},
        {"slash and dot paths to the root", 6, paths, {"root var", "root var"}},
        {"names ignore case below 7", 6, caseless, {"5"}},
        {"unset variable", 6, traced(Script().push("nothing").getVariable()), {"undefined"}},
    });
}

// Functions, objects, arrays, prototypes and the built-ins.
TEST(ActionMachine, FunctionsObjectsAndBuiltins) {
    Script mul;
    mul.defineFunction("mul", {"a", "b"},
                       Script().push("a").getVariable().push("b").getVariable().op(0x0C).op(0x3E));
    // Arguments are pushed last one first, then their count, then the function's name. Here b is 4
    // and a is 3.
    mul.push(4.0).push(3.0).push(2.0).push("mul").op(0x3D).trace();

    Script fact;
    // function f(n) { if (n <= 1) return 1; return n * f(n - 1); }
    Script body;
    // The branch on n > 1 goes to the recursive part; falling through returns 1, which ends the
    // recursion.
    body.push("n").getVariable().push(1.0).op(0x67).ifTrue("more").push(1.0).op(0x3E);
    body.label("more").push("n").getVariable();
    // The n pushed just before stays on the stack below the call's operands. The inner call has to
    // leave it there and add one result above it, ready for the multiplication: 10 * f(9) gives
    // 3628800.
    body.push("n").getVariable().push(1.0).op(0x0B).push(1.0).push("f").op(0x3D);
    body.op(0x0C).op(0x3E);
    fact.defineFunction("f", {"n"}, body).push(10.0).push(1.0).push("f").op(0x3D).trace();

    Script object;
    // o = {x: 1}; o.y = 2; trace(o.x + o.y)
    object.push("o").push("x").push(1.0).push(1.0).op(0x43).setVariable();
    // SetMember takes object, name and value in the order pushed and leaves nothing behind, so the
    // next line starts from a clean stack.
    object.push("o").getVariable().push("y").push(2.0).op(0x4F);
    object.push("o").getVariable().push("x").op(0x4E);
    object.push("o").getVariable().push("y").op(0x4E).op(0x47).trace();

    Script array;
    // a = [3, 2, 1]; a.push(0); trace(a.length); trace(a.join("-"))
    array.push("a").push(1.0).push(2.0).push(3.0).push(3.0).op(0x42).setVariable();
    // InitArray took its elements from the top of the stack, so pushing 1, 2, 3 made [3, 2, 1]. In
    // this call 0.0 is the argument and 1.0 the argument count; the value the method returns is
    // popped, as it would otherwise stay on the stack.
    array.push(0.0).push(1.0).push("a").getVariable().push("push").op(0x52).op(0x17);
    array.push("a").getVariable().push("length").op(0x4E).trace();
    array.push("-").push(1.0).push("a").getVariable().push("join").op(0x52).trace();
    // Here 0.0 is the argument count: sort is called with no arguments and reorders the array in
    // place. The trace after it prints the same variable as 0,1,2,3.
    array.push(0.0).push("a").getVariable().push("sort").op(0x52).op(0x17);
    array.push("a").getVariable().trace();

    Script strings;
    strings.push(0.0).push("Hello").push("toUpperCase").op(0x52).trace();
    strings.push("l").push(1.0).push("Hello").push("indexOf").op(0x52).trace();
    // With the arguments pushed in reverse this is substr(1, 3). It counts from 0, unlike the
    // extract action, and gives "ell".
    strings.push(3.0).push(1.0).push(2.0).push("Hello").push("substr").op(0x52).trace();
    // The array that split returns is never stored: it stays on the stack and its length, 3, is
    // read straight from there.
    strings.push(",")
        .push(1.0)
        .push("a,b,c")
        .push("split")
        .op(0x52)
        .push("length")
        .op(0x4E)
        .trace();

    Script math;
    math.push(9.0).push(1.0).push("Math").getVariable().push("sqrt").op(0x52).trace();
    math.push(-2.0).push(5.0).push(2.0).push("Math").getVariable().push("max").op(0x52).trace();
    math.push("12px").push(1.0).push("parseInt").op(0x3D).trace();
    math.push("x").push(1.0).push("isNaN").op(0x3D).trace();
    // Calls toString on a number that is not held in a variable and throws the result away, so
    // this line adds nothing to the expected lines. The first 255 pushed is not used by the call
    // and remains at the bottom of the stack.
    math.push(255.0).push(16.0).push(1.0).push(255.0).op(0x4A).push("toString").op(0x52).op(0x17);
    // The radix 16 and the count 1 wait on the stack while n is set and read above them; then
    // n.toString(16) turns 255 into "ff".
    math.push(16.0).push(1.0).push("n").push(255.0).setVariable().push("n").getVariable();
    math.push("toString").op(0x52).trace();

    Script proto;
    // function P() { this.a = 5 } P.prototype.get = function () { return this.a }
    proto.defineFunction("P", {}, Script().push("this").getVariable().push("a").push(5.0).op(0x4F));
    // Leaves P.prototype and the name "get" on the stack as the first two operands of the
    // SetMember two lines down.
    proto.push("P").getVariable().push("prototype").op(0x4E).push("get");
    // A function defined with an empty name is left on the stack as a value instead of being
    // stored in a variable, which makes it the third operand.
    proto.defineFunction("", {}, Script().push("this").getVariable().push("a").op(0x4E).op(0x3E));
    proto.op(0x4F);
    // NewObject takes the constructor's name and the argument count, here 0; "inst" lies below
    // them until SetVariable uses it.
    proto.push("inst").push(0.0).push("P").op(0x40).setVariable();
    // The instance has no member "get" of its own, so the 5 shows both that the prototype was
    // searched and that "this" was the instance.
    proto.push(0.0).push("inst").getVariable().push("get").op(0x52).trace();
    proto.push("inst").getVariable().push("P").getVariable().op(0x54).trace();

    Script callApply;
    // function g() { return this.k } o = {k: "called"}; trace(g.call(o))
    callApply.defineFunction("g", {},
                             Script().push("this").getVariable().push("k").op(0x4E).op(0x3E));
    // The object is given k so that the function finds it only if "this" is really o.
    callApply.push("o").push("k").push("called").push(1.0).op(0x43).setVariable();
    callApply.push("o")
        .getVariable()
        .push(1.0)
        .push("g")
        .getVariable()
        .push("call")
        .op(0x52)
        .trace();

    Script enumerate;
    enumerate.push("o").push(0.0).op(0x43).setVariable();
    enumerate.push("o").getVariable().push("a").push(1.0).op(0x4F);
    enumerate.push("o").getVariable().push("b").push(2.0).op(0x4F);
    // Enumerating pushes a null and then the member names above it, so the loop can pop names
    // until it meets the null.
    enumerate.push("o").getVariable().op(0x55);
    // The name is copied to register 0 because the comparison with null uses up the one on the
    // stack. The last name pushed comes off first, hence "b" before "a".
    enumerate.label("next").storeRegister(0).pushNull().op(0x49).ifTrue("end");
    enumerate.pushRegister(0).trace().jump("next").label("end");

    Script with;
    // No variable w exists on the timeline, so the text can only come from looking the name up in
    // o.
    with.push("o").push("w").push("inside").push(1.0).op(0x43).setVariable();
    with.push("o").getVariable().with(Script().push("w").getVariable().trace());

    runTable({
        {"function call", 5, mul, {"12"}},
        {"recursion", 5, fact, {"3628800"}},
        {"objects", 5, object, {"3"}},
        {"arrays", 5, array, {"4", "3-2-1-0", "0,1,2,3"}},
        {"string methods", 6, strings, {"HELLO", "2", "ell", "3"}},
        {"math and globals", 6, math, {"3", "5", "12", "true", "ff"}},
        {"prototypes and new", 6, proto, {"5", "true"}},
        {"call", 6, callApply, {"called"}},
        {"enumeration, newest first", 6, enumerate, {"b", "a"}},
        {"with", 5, with, {"inside"}},
    });
}

// The first versions' actions that were read and ignored now act: WaitForFrame skips when the
// frame is not there, SetTarget points the timeline actions at a sprite.
TEST(ActionMachine, WaitForFrameAndSetTarget) {
    Script wait;
    // The 2 counts actions, not bytes: when frame 5 is missing, the push of "skipped" and its
    // trace are both passed over, and running goes on at the push of "after".
    wait.waitForFrame(5, 2).push("skipped").trace().push("after").trace();
    Played run = play(scriptMovie(wait, 4, 2));
    EXPECT_EQ(run.lines, (std::vector<std::string>{"after"}));

    Script loaded;
    // The opposite case: frame 1 is there, so nothing may be skipped. If the one action were
    // passed over, the push would be lost and "loaded" would not be traced.
    loaded.waitForFrame(1, 1).push("loaded").trace();
    run = play(scriptMovie(loaded, 4, 2));
    EXPECT_EQ(run.lines, (std::vector<std::string>{"loaded"}));

    // A sprite of three frames named "s", each frame tracing its number; the main timeline
    // tells it to stop in its first frame, so only "1" is ever traced by it.
    auto spriteMovie = [](bool tell) {
        Writer sprite;
        // A sprite starts with its character id, 2, and its frame count, 3; its own tags follow,
        // closed by an end tag of their own.
        sprite.u16(2).u16(3);
        for (int f = 1; f <= 3; ++f) {
            sprite.bytes(doAction(Script().push(std::to_string(f)).trace().bytes()));
            sprite.bytes(showFrame());
        }
        sprite.bytes(end());
        Writer place;
        // The flags say that a character id and a name follow, and the fields must then be written
        // in that order: depth 1, character 2, name.
        place.u8(0x02 | 0x20).u16(1).u16(2).string("s");
        Script main;
        // The empty target at the end points the timeline actions back at the main timeline.
        if (tell) main.setTarget("s").op(ActionStop).setTarget("");
        MovieHeader header;
        header.version = 3;
        header.frames = 1;
        return movie(header, {tag(TagDefineSprite, sprite, true), tag(TagPlaceObject2, place),
                              doAction(main.bytes()), showFrame(), end()});
    };
    // The main timeline has one frame while the sprite moves on by itself, so the fourth tick
    // brings the sprite round to its first frame and "1" is traced again.
    EXPECT_EQ(play(spriteMovie(false), 4).lines, (std::vector<std::string>{"1", "2", "3", "1"}));
    EXPECT_EQ(play(spriteMovie(true), 4).lines, (std::vector<std::string>{"1"}));
}

namespace {

// A movie with a sprite (id 2) holding a 20 x 20 pixel red square at its origin, placed with the
// instance name "ball" at (10, 10) pixels, and the frame script.
Bytes ballMovie(const Script &frameScript, uint8_t version = 6, const Bytes &clipActions = {}) {
    Writer sprite;
    sprite.u16(2).u16(1);
    // Shape sizes are in twips, 20 to a pixel, so 400 is 20 pixels.
    sprite.bytes(defineRectShape(1, 0, 0, 400, 400, 255, 0, 0));
    sprite.bytes(placeObject2(1, 1));
    sprite.bytes(showFrame()).bytes(end());
    Writer place;
    // Bit 0x80 announces clip actions and is set only when some are given. Setting it with nothing
    // behind it would make a reader take the end of the tag for event records.
    uint8_t flags = 0x02 | 0x04 | 0x20 | (clipActions.empty() ? 0 : 0x80);
    place.u8(flags).u16(1).u16(2).matrix(1, 0, 0, 1, 200, 200).string("ball");
    place.bytes(clipActions);
    MovieHeader header;
    header.version = version;
    header.frames = 1;
    // 4000 twips make a stage of 200 pixels each way. The drawing tests use a 200 x 200 buffer, so
    // one stage pixel falls on one buffer pixel.
    header.xmax = 4000;
    header.ymax = 4000;
    return movie(header, {tag(TagDefineSprite, sprite, true), tag(TagPlaceObject2, place),
                          doAction(frameScript.bytes()), showFrame(), end()});
}

}  // namespace

// Properties of a clip read and set by name, by GetProperty and as members.
TEST(ActionMachine, ClipProperties) {
    Script s;
    s.push("ball").push(0.0).op(0x22).trace();                     // GetProperty _x
    s.push("ball").getVariable().push("_width").op(0x4E).trace();  // member
    s.push("ball").getVariable().push("_x").push(50.0).op(0x4F);
    s.push("ball._x").getVariable().trace();
    // The scale is in percent, so 200 doubles the width: the next trace gives 40 where the earlier
    // one gave 20.
    s.push("ball").push(2.0).push(200.0).op(0x23);  // _xscale = 200
    s.push("ball").getVariable().push("_width").op(0x4E).trace();
    s.push("ball").getVariable().push("_name").op(0x4E).trace();
    // The same clip is named in two notations: _target gives the slash form "/ball", and the
    // target path action after it gives "_level0.ball".
    s.push("ball").getVariable().push("_target").op(0x4E).trace();
    s.push("ball").getVariable().op(0x45).trace();
    s.push("ball").getVariable().push("_parent").op(0x4E).op(0x45).trace();
    s.push("_root").getVariable().push("_totalframes").op(0x4E).trace();
    s.push("ball").getVariable().op(0x44).trace();
    Played run = play(ballMovie(s));
    EXPECT_EQ(run.lines, (std::vector<std::string>{"10", "20", "50", "40", "ball", "/ball",
                                                   "_level0.ball", "_level0", "1", "movieclip"}));
}

// A clip moved by script shows where the script put it, on exact pixels.
TEST(ActionMachine, ClipMovedByScriptOnExactPixels) {
    Script s;
    // The first "ball" and "_x" wait on the stack as the target of the assignment while the second
    // pair reads the present value, 10; adding 50 makes 60.
    s.push("ball").getVariable().push("_x").push("ball").getVariable().push("_x").op(0x4E);
    s.push(50.0).op(0x47).op(0x4F);  // ball._x += 50
    s.push("ball").getVariable().push("_y").push(100.0).op(0x4F);
    Bytes file = ballMovie(s);
    FlashHandle h = load(file);
    ASSERT_NE(h, nullptr);
    // The buffer starts as grey 0x55, so a pixel that was not drawn cannot pass for red.
    std::vector<uint8_t> rgb(200 * 200 * 4, 0x55);
    FlashBuffer buffer{rgb.data(), 200, 200, 200 * 4, FLASH_FORMAT_RGBX};
    ASSERT_EQ(FlashSetBuffer(h, &buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    // Only pure red counts, so an edge blended with the background fails the test. That is how a
    // clip lying a fraction of a pixel off would be noticed.
    auto red = [&](int x, int y) {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * 200 + x) * 4];
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    };
    // The square covers x 60..79, y 100..119.
    EXPECT_TRUE(red(60, 100));
    EXPECT_TRUE(red(79, 119));
    // These three points lie one pixel outside the left, right and top edges; with the two corners
    // above they pin the square's place to the pixel.
    EXPECT_FALSE(red(59, 100));
    EXPECT_FALSE(red(80, 100));
    EXPECT_FALSE(red(60, 99));
    EXPECT_FALSE(red(10, 10));  // where the timeline placed it
    FlashDestroy(h);
}

// The same clip through the engine's own view: the placement the display list draws with.
TEST(ActionMachine, ClipMovedByScriptMovesItsPlacement) {
    Script s;
    s.push("ball").getVariable().push("_x").push(50.0).op(0x4F);
    s.push("ball").getVariable().push("_rotation").push(90.0).op(0x4F);
    FlashHandle h = load(ballMovie(s));
    ASSERT_NE(h, nullptr);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    Program *main = h->movie->getMainProgram();
    // The clip was placed at depth 1, and the display list is asked by depth.
    const DisplayItem *item = main->getDisplayList()->itemAt(1);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->clip, nullptr);
    const Matrix m = item->clip->placementMatrix();
    // Scripts work in pixels and placements in twips: 50 becomes 1000, while the 10 that the
    // script left alone stays 200.
    EXPECT_EQ(m.tx, 1000);
    EXPECT_EQ(m.ty, 200);
    // A quarter turn has cosine 0 and sine 1, but both come out of floating-point trigonometry, so
    // these values are compared with a tolerance.
    EXPECT_NEAR(m.a, 0, 1e-6);
    EXPECT_NEAR(m.c, 1, 1e-6);
    EXPECT_NEAR(m.b, -1, 1e-6);
    FlashDestroy(h);
}

// Clip events: load once, then enterFrame each tick before the frame's own script; a script's
// onEnterFrame method joins in.
TEST(ActionMachine, ClipEventsInOrder) {
    Writer events;
    // The record block opens with a reserved word and the union of all events used by the records
    // below. Both must agree with the records; event masks are 32 bits wide in version 6.
    events.u16(0).u32(ClipEventLoad | ClipEventEnterFrame);
    auto record = [&](uint32_t bits, const Script &s) {
        Bytes code = s.bytes();
        // The zero byte ends the action list, and the size written before the code has to include
        // it, so it is added first.
        code.push_back(0);
        events.u32(bits).u32(static_cast<uint32_t>(code.size())).bytes(code);
    };
    record(ClipEventLoad, Script().push("load").trace());
    record(ClipEventEnterFrame, Script().push("enterFrame").trace());
    // A zero event mask ends the list of records.
    events.u32(0);
    Script main;
    main.push("main").trace();
    Played run = play(ballMovie(main, 6, events.data()), 3);
    // Three ticks give three enterFrame lines, while "main" and "load" come once: the one-frame
    // main timeline does not run its script again.
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"main", "load", "enterFrame", "enterFrame", "enterFrame"}));
}

// duplicateMovieClip makes a clip of its own that scripts reach by name; removeMovieClip takes it
// away again.
TEST(ActionMachine, DuplicateAndRemove) {
    Script s;
    // In source form this is ball.duplicateMovieClip("copy", 5): the depth is pushed first because
    // arguments go on in reverse.
    s.push(5.0).push("copy").push(2.0).push("ball").getVariable().push("duplicateMovieClip");
    s.op(0x52).op(0x17);
    s.push("copy").getVariable().push("_x").push(99.0).op(0x4F);
    s.push("copy._x").getVariable().trace();
    // The original still stands at 10 after the copy went to 99, so the two do not share a
    // position.
    s.push("ball._x").getVariable().trace();
    s.push("copy").getVariable().push("_name").op(0x4E).trace();
    s.push(0.0).push("copy").getVariable().push("removeMovieClip").op(0x52).op(0x17);
    // Once the clip is removed its name leads to nothing, and typeof gives "undefined" rather than
    // "movieclip".
    s.push("copy").getVariable().op(0x44).trace();
    Played run = play(ballMovie(s));
    EXPECT_EQ(run.lines, (std::vector<std::string>{"99", "10", "copy", "undefined"}));
}

// setInterval calls its function on later ticks; clearInterval ends it.
TEST(ActionMachine, Intervals) {
    Script s;
    s.push("n").push(0.0).setVariable();
    Script tickFn;
    tickFn.push("n").push("n").getVariable().op(0x50).setVariable();
    tickFn.push("n").getVariable().trace();
    // While n is below 3 the clearing is jumped over. On the third call 3 < 3 is false, so the
    // function clears its own interval while it is running.
    tickFn.push("n").getVariable().push(3.0).op(0x48).ifTrue("keep");
    tickFn.push("id").getVariable().push(1.0).push("clearInterval").op(0x3D).op(0x17);
    tickFn.label("keep");
    s.defineFunction("step", {}, tickFn);
    // setInterval(step, 1) returns the interval's id, which the next line stores under the name
    // pushed first. The function reads that variable when it clears itself.
    s.push("id").push(1.0).push("step").getVariable().push(2.0).push("setInterval").op(0x3D);
    s.setVariable();
    // The run goes on past the third call, so an interval that was not cleared would trace "4" and
    // fail the comparison.
    Played run = play(scriptMovie(s), 8);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"1", "2", "3"}));
}

// The limits: an endless loop, endless recursion and a clone bomb each stop their script
// quickly; the movie plays on and the host hears of each limit once.
TEST(ActionMachine, RunawayScriptsStop) {
    {
        Script loop;
        loop.label("top").jump("top");
        MovieHeader header;
        header.version = 5;
        header.frames = 3;
        Bytes file =
            movie(header, {doAction(loop.bytes()), showFrame(), doAction(loop.bytes()), showFrame(),
                           doAction(Script().push("frame 3").trace().bytes()), showFrame(), end()});
        FlashHandle h = load(file);
        ASSERT_NE(h, nullptr);
        // Takes the limits in force and lowers only the actions allowed per tick, so the endless
        // loops end soon and the other limits keep their values. It must be done before the first
        // tick, which already runs a loop.
        h->budget.setPlayLimits([&] {
            MovieLimits m = h->budget.getLimits();
            m.actionsPerTick = 100000;
            return m;
        }());
        Played run;
        FlashSetTraceHandler(h, collectTrace, &run);
        FlashSetMessageHandler(h, collectMessage, &run);
        for (int t = 0; t < 4; ++t) FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
        // Frames 1 and 2 each hold an endless loop; the line from frame 3 shows that stopping a
        // script does not stop the timeline.
        EXPECT_EQ(run.lines, (std::vector<std::string>{"frame 3"}));
        // The limit is hit in at least two different ticks, yet there is one message.
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_NE(run.messages[0].find("actions"), std::string::npos);
        FlashDestroy(h);
    }
    {
        Script recurse;
        recurse.defineFunction("f", {}, Script().push(0.0).push("f").op(0x3D));
        // "after" would be traced if only the innermost call were given up. The empty result
        // expected below means that the whole script ends, including the code that made the first
        // call.
        recurse.push(0.0).push("f").op(0x3D).op(0x17).push("after").trace();
        Played run = play(scriptMovie(recurse, 5));
        EXPECT_EQ(run.lines, std::vector<std::string>{});
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_NE(run.messages[0].find("calls"), std::string::npos);
    }
    {
        // for (i = 0; ; i++) ball.duplicateMovieClip("c" + i, i + 10)
        Script bomb;
        bomb.push("i").push(0.0).setVariable();
        bomb.label("top");
        // The depth, i + 10, is pushed before the name "c" + i, as arguments go on in reverse.
        // Both change on every round, so each clone is a new clip and does not replace the one
        // before.
        bomb.push("i").getVariable().push(10.0).op(0x47);
        bomb.push("c").push("i").getVariable().op(0x47);
        bomb.push(2.0).push("ball").getVariable().push("duplicateMovieClip").op(0x52).op(0x17);
        bomb.push("i").push("i").getVariable().op(0x50).setVariable().jump("top");
        FlashHandle h = load(ballMovie(bomb));
        ASSERT_NE(h, nullptr);
        Played run;
        FlashSetMessageHandler(h, collectMessage, &run);
        FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
        EXPECT_EQ(run.messages.size(), 1u);
        // The bound is on what the display list really holds after the tick, so the test does not
        // rest on the message alone.
        EXPECT_LE(h->movie->getMainProgram()->getDisplayList()->getItems().size(), 70000u);
        FlashDestroy(h);
    }
}

// A text field reads its variable through the machine, and writes it back.
TEST(ActionMachine, FieldVariables) {
    Script s;
    s.push("score").push(42.0).setVariable();
    // The variable belongs to the clip and not to the main timeline; the checks below reach it by
    // the dot path and by the slash and colon path.
    s.push("ball.label").push("on the ball").setVariable();
    FlashHandle h = load(ballMovie(s));
    ASSERT_NE(h, nullptr);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    Program *main = h->movie->getMainProgram();
    ActionMachine *machine = h->movie->getMachine();
    std::string text;
    // The result tells whether the variable exists and the text comes back through the last
    // argument, converted from the number 42.
    ASSERT_TRUE(machine->variableText(*main, "score", text));
    EXPECT_EQ(text, "42");
    ASSERT_TRUE(machine->variableText(*main, "ball.label", text));
    EXPECT_EQ(text, "on the ball");
    ASSERT_TRUE(machine->variableText(*main, "/ball:label", text));
    EXPECT_EQ(text, "on the ball");
    // A variable that does not exist gives false, so a caller can tell it from one that holds
    // empty text.
    EXPECT_FALSE(machine->variableText(*main, "missing", text));
    machine->setVariableText(*main, "score", "7");
    ASSERT_TRUE(machine->variableText(*main, "score", text));
    EXPECT_EQ(text, "7");
    FlashDestroy(h);
}

// Damaged action bytes: lengths past the list, jumps out of it, pushes of unknown types and
// constants that are not there end or skip quietly.
TEST(ActionMachine, DamagedListsEndQuietly) {
    // Lengths and offsets are two bytes, low byte first: FF 00 claims 255 bytes where one follows,
    // 00 80 jumps by -32768 and FF 7F by 32767.
    const std::vector<Bytes> lists = {
        {0x96, 0xFF, 0x00, 0x00},                          // push longer than the list
        {0x99, 0x02, 0x00, 0x00, 0x80},                    // jump far back
        {0x99, 0x02, 0x00, 0xFF, 0x7F},                    // jump far ahead
        {0x96, 0x02, 0x00, 0x0A, 0x00},                    // unknown push type
        {0x96, 0x02, 0x00, 0x08, 0x05, 0x26},              // constant without a pool, traced
        {0x3D, 0x52, 0x40, 0x53, 0x4E, 0x4F, 0x42, 0x43},  // calls on an empty stack
        {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},  // function longer than the list
        {0x88, 0xFF, 0xFF, 0x41},                          // pool with more entries than bytes
    };
    for (const Bytes &b : lists) {
        MovieHeader header;
        header.version = 6;
        Writer w;
        // The bytes go into the tag just as they are listed, with no ending zero added here, so a
        // list may also run into the end of its tag.
        w.bytes(b);
        Bytes file = movie(header, {tag(TagDoAction, w), showFrame(), end()});
        // No lines are compared: what a damaged list traces is left open. The test asks that the
        // movie loads, that two ticks return and that the movie can be destroyed.
        Played run = play(file, 2);
        (void)run;
    }
}

// Keys from the host reach the Key object, the clips' key events and the buttons whose
// conditions name the key.
TEST(ActionMachine, KeysReachButtonsClipsAndTheKeyObject) {
    Writer events;
    events.u16(0).u32(ClipEventKeyDown);
    // On each key press the clip traces Key.getCode() and then Key.isDown(37), so every press
    // gives two lines and the second is true only for the left arrow.
    Bytes code = Script()
                     .push(0.0)
                     .push("Key")
                     .getVariable()
                     .push("getCode")
                     .op(0x52)
                     .trace()
                     .push(37.0)
                     .push(1.0)
                     .push("Key")
                     .getVariable()
                     .push("isDown")
                     .op(0x52)
                     .trace()
                     .bytes();
    code.push_back(0);
    events.u32(ClipEventKeyDown).u32(static_cast<uint32_t>(code.size())).bytes(code);
    events.u32(0);
    // A button answering the key 'a' (its code in bits 9 to 15 of the condition) and the left
    // arrow (code 1), placed at depth 2 before the last ShowFrame.
    ButtonBuilder button(5);
    // The record shows shape 3 in all four button states, at depth 1 inside the button.
    button.record(0x0F, 3, 1);
    // The shift leaves the low nine bits zero, so the condition names a key and no mouse
    // transition.
    button.onTransitions(static_cast<uint16_t>('a' << 9),
                         Script().push("button: a").trace().bytes());
    button.onTransitions(static_cast<uint16_t>(1 << 9),
                         Script().push("button: left").trace().bytes());
    MovieHeader header;
    header.version = 6;
    header.xmax = 4000;
    header.ymax = 4000;
    Writer sprite;
    sprite.u16(2).u16(1).bytes(showFrame()).bytes(end());
    Writer place;
    place.u8(0x02 | 0x20 | 0x80).u16(1).u16(2).string("ball").bytes(events.data());
    Bytes file = movie(header, {defineRectShape(3, 0, 0, 400, 400, 0, 0, 255), button.define(),
                                tag(TagDefineSprite, sprite, true), tag(TagPlaceObject2, place),
                                placeObject2(2, 5), showFrame(), end()});
    FlashHandle h = load(file);
    ASSERT_NE(h, nullptr);
    Played run;
    FlashSetTraceHandler(h, collectTrace, &run);
    // One tick first puts the clip and the button on the stage; the key events that follow are
    // sent without advancing the movie.
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    // The input carries a key code and a character: Key reports the code, 65, while the button's
    // condition is met by the character 'a'.
    HostInput a{HOST_KEYDOWN, 65, 'a'};
    FlashRun(h, RUN_EVENT, &a, nullptr);
    HostInput aUp{HOST_KEYUP, 65, 'a'};
    FlashRun(h, RUN_EVENT, &aUp, nullptr);
    // The arrow has no character, so it is known by its key code 37, and the button matches it
    // through the special code 1.
    HostInput left{HOST_KEYDOWN, 37, 0};
    FlashRun(h, RUN_EVENT, &left, nullptr);
    // For each press the clip's event comes before the button's action. The release of 'a' adds no
    // line, as the clip listens only for presses.
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"65", "false", "button: a", "37", "true", "button: left"}));
    FlashDestroy(h);
}

// A colour a script gives a clip is drawn: Color.setRGB turns the red square green.
TEST(ActionMachine, ColorSetRGBTintsTheClip) {
    Script s;
    // Builds new Color(ball): the clip is the one argument, and "c" lies below it as the name for
    // the variable.
    s.push("c").push("ball").getVariable().push(1.0).push("Color").op(0x40).setVariable();
    // Multiplying by 1.0 turns the integer constant into a double, like the other numbers pushed.
    s.push(0x00FF00 * 1.0).push(1.0).push("c").getVariable().push("setRGB").op(0x52).op(0x17);
    s.push(0.0).push("c").getVariable().push("getRGB").op(0x52).trace();
    FlashHandle h = load(ballMovie(s));
    ASSERT_NE(h, nullptr);
    Played run;
    FlashSetTraceHandler(h, collectTrace, &run);
    std::vector<uint8_t> rgb(200 * 200 * 4, 0x55);
    FlashBuffer buffer{rgb.data(), 200, 200, 200 * 4, FLASH_FORMAT_RGBX};
    ASSERT_EQ(FlashSetBuffer(h, &buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    // The square covers pixels 10 to 29 both ways, so (15, 15) lies well inside it and no edge can
    // affect its colour.
    const uint8_t *p = &rgb[(static_cast<size_t>(15) * 200 + 15) * 4];
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    // 0x00FF00 is 255 * 256 = 65280, printed as a plain decimal number.
    EXPECT_EQ(run.lines, std::vector<std::string>{"65280"});
    FlashDestroy(h);
}
