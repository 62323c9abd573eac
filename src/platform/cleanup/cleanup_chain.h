// What must happen when a signal ends the program, in one place: a short
// chain of functions that the handler of every such signal runs, in order,
// before the program ends as the signal would. The file layer puts its
// rollback of a save in progress on it, the terminal the giving back of the
// screen; whoever adds a function also makes sure the handlers are in place,
// so a program that only saves files (the tools) is as safe as the editor.
#pragma once

namespace qv {

// A function the handler runs: async-signal-safe calls only.
using CleanupFn = void (*)();

// When in the chain a function runs: first what must be complete before the
// user gets the terminal back (files as before or wholly new), last the
// terminal itself.
enum class CleanupOrder { first, last };

// Adds fn to the chain (once, however often it is added) and puts the
// handlers in place. The chain holds a few functions, more than the program
// adds.
void cleanup_chain_add(CleanupFn fn, CleanupOrder order);

// Puts the handler in place for every signal whose default action ends the
// program (a signal ignored when the program started stays ignored, except
// the faults), once; the dispositions found then are the ones a handler hands
// on to (a sanitizer's report, or the default action that ends the program).
void cleanup_chain_catch_fatal_signals();

// Runs the chain: the first ones in the order they were added, then the last
// ones. For the handler, and for the tests of the chain.
void cleanup_chain_run();

} // namespace qv
