// PointerScript: a list of timed input steps for the headless desktop (move
// the pointer, press and release buttons, type, wait), built with chained
// calls and played by HeadlessDesktop::Play.
//
// Model: a plain value, used by one thread (the test's). Times are the
// desktop's virtual microseconds; a step without a Wait before it happens at
// the same virtual time as the step before it, but still only after every
// looper has handled the step before it.
#pragma once

#include <Point.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

class PointerScript {
public:
	enum class StepKind : uint8 { Move, Press, Release, Wait, Key, Modifiers };

	struct Step {
		StepKind kind = StepKind::Wait;
		BPoint where; // Move: screen coordinates
		uint32 buttons = 0; // Press, Release
		bigtime_t duration = 0; // Wait
		std::string bytes; // Key: one character (UTF-8) or key code
		uint32 modifiers = 0; // Key, Modifiers
		bool withNext = false; // applied together with the step after it
	};

	PointerScript& MoveTo(BPoint screenPoint);
	PointerScript& MoveTo(float x, float y) { return MoveTo(BPoint(x, y)); }
	// Adds the buttons to those held.
	PointerScript& Press(uint32 buttons = 1);
	// Releases the buttons (all that are held when none are named).
	PointerScript& Release(uint32 buttons = 0);
	PointerScript& Wait(bigtime_t microseconds);
	// Moves to the point, presses and releases the buttons there.
	PointerScript& Click(BPoint screenPoint, uint32 buttons = 1);
	// The steps of `steps` (its waits left out) applied as one: their
	// messages are queued together, before any looper handles the first, as
	// when a press and its release reach the program back to back.
	PointerScript& AtOnce(const PointerScript& steps);
	PointerScript& ClickAtOnce(BPoint screenPoint, uint32 buttons = 1);
	// Key presses and releases, one character at a time, to the active window.
	PointerScript& Type(const std::string& utf8);
	PointerScript& Key(const std::string& bytes, uint32 modifiers = 0);
	// The keyboard modifiers held from now on (pointer and key messages).
	PointerScript& Modifiers(uint32 modifiers);

	const std::vector<Step>& Steps() const { return fSteps; }
	bool IsEmpty() const { return fSteps.empty(); }
	void Clear() { fSteps.clear(); }

	// The characters of a UTF-8 string, each as its own bytes; a byte that
	// starts no valid sequence stands alone.
	static std::vector<std::string> SplitCharacters(const std::string& utf8);

private:
	std::vector<Step> fSteps;
};
