/*
 * Records input steps for a later player; nothing is sent from here. Each builder call appends to
 * fSteps and returns the script itself, so calls chain and their order is the order of play. Click
 * is put together from the smaller builders, and AtOnce ties a run of steps together through
 * withNext. Typed text becomes one Key step for each character found by SplitCharacters.
 */
#include "PointerScript.h"

PointerScript& PointerScript::MoveTo(BPoint screenPoint)
{
	Step step;
	step.kind = StepKind::Move;
	step.where = screenPoint;
	fSteps.push_back(step);
	return *this;
}

PointerScript& PointerScript::Press(uint32 buttons)
{
	Step step;
	step.kind = StepKind::Press;
	step.buttons = buttons;
	fSteps.push_back(step);
	return *this;
}

PointerScript& PointerScript::Release(uint32 buttons)
{
	Step step;
	step.kind = StepKind::Release;
	step.buttons = buttons;
	fSteps.push_back(step);
	return *this;
}

PointerScript& PointerScript::Wait(bigtime_t microseconds)
{
	Step step;
	step.kind = StepKind::Wait;
	// A negative wait is stored as 0, so a step never asks for time to run backwards.
	step.duration = microseconds > 0 ? microseconds : 0;
	fSteps.push_back(step);
	return *this;
}

PointerScript& PointerScript::Click(BPoint screenPoint, uint32 buttons)
{
	return MoveTo(screenPoint).Press(buttons).Release(buttons);
}

PointerScript& PointerScript::AtOnce(const PointerScript& steps)
{
	size_t first = fSteps.size();
	for (const Step& step : steps.Steps()) {
		if (step.kind == StepKind::Wait)
			continue;
		fSteps.push_back(step);
		fSteps.back().withNext = true;
	}
	// The last step must not be tied to whatever is appended later: a click gives true, true,
	// false. The size check leaves earlier steps alone when nothing was added.
	if (fSteps.size() > first)
		fSteps.back().withNext = false;
	return *this;
}

PointerScript& PointerScript::ClickAtOnce(BPoint screenPoint, uint32 buttons)
{
	return AtOnce(PointerScript().Click(screenPoint, buttons));
}

PointerScript& PointerScript::Type(const std::string& utf8)
{
	for (std::string& character : SplitCharacters(utf8)) {
		Step step;
		step.kind = StepKind::Key;
		step.bytes = std::move(character);
		fSteps.push_back(std::move(step));
	}
	return *this;
}

PointerScript& PointerScript::Key(const std::string& bytes, uint32 modifiers)
{
	Step step;
	step.kind = StepKind::Key;
	step.bytes = bytes;
	step.modifiers = modifiers;
	fSteps.push_back(std::move(step));
	return *this;
}

PointerScript& PointerScript::Modifiers(uint32 modifiers)
{
	Step step;
	step.kind = StepKind::Modifiers;
	step.modifiers = modifiers;
	fSteps.push_back(step);
	return *this;
}

std::vector<std::string> PointerScript::SplitCharacters(const std::string& utf8)
{
	std::vector<std::string> characters;
	size_t i = 0;
	while (i < utf8.size()) {
		auto lead = static_cast<unsigned char>(utf8[i]);
		// The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes.
		size_t length = lead < 0x80 ? 1
		    : (lead >> 5) == 0x6    ? 2
		    : (lead >> 4) == 0xE    ? 3
		    : (lead >> 3) == 0x1E   ? 4
		                            : 1;
		if (i + length > utf8.size())
			length = 1;
		for (size_t k = 1; k < length; k++) {
			// Continuation bytes look like 10xxxxxx. In C3 41 the second does not, so C3 stands
			// alone and 41 is read next as its own character.
			if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
				length = 1;
				break;
			}
		}
		characters.push_back(utf8.substr(i, length));
		i += length;
	}
	return characters;
}
