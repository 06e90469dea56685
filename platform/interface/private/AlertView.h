// AlertView: the one view of a BAlert (kit-private): its icon, its wrapped
// text, and its buttons as children.
//
// Model: made and laid out by BAlert's constructor, then drawn on the alert's
// thread like any view. The icons are the kit's own vector drawings: an "i"
// in a blue circle (info), the same in green (idea), a "!" in an amber
// triangle (warning) and a bar in a red octagon (stop); an empty alert has
// none.
#pragma once

#include <Alert.h>
#include <View.h>

#include <string>
#include <utility>
#include <vector>

class BFont;

class AlertView final : public BView {
public:
	static constexpr float kMargin = 12;
	static constexpr float kIconSide = 32;

	AlertView(BRect frame, alert_type type);

	// The text, one string a line, drawn from the first baseline down.
	void SetLines(std::vector<std::string> lines, BPoint firstBaseline, float lineHeight);
	void Draw(BRect updateRect) override;
	// The message (SetMessage) as a static text.
	void GetAccessibleDescription(AccessibleElement* element) const override;
	void SetMessage(std::string message) { fMessage = std::move(message); }
	const std::string& Message() const { return fMessage; }

	// Greedy word wrap of UTF-8 text at `width` pixels of `font`; a '\n'
	// ends a line, and a word wider than the width is broken between
	// characters.
	static std::vector<std::string> WrapText(
	    const std::string& text, const BFont& font, float width);

private:
	alert_type fType;
	std::string fMessage;
	std::vector<std::string> fLines;
	BPoint fFirstBaseline;
	float fLineHeight = 0;
};
