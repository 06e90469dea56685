// A text view narrower than its lines shapes each drawn line only as far as
// it can show. The pixels must be those of the whole line: the same text in a
// view wide enough to show every line, compared over the narrow view's area,
// after a full update and after an update of a thin strip.
#include "TextTestDesktop.h"

#include <TextView.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace {

constexpr float kNarrow = 149;
constexpr float kWide = 1599;
constexpr float kHeight = 59;

struct Case {
	const char* name;
	std::string text;
};

std::string Repeat(const std::string& piece, int times)
{
	std::string text;
	for (int i = 0; i < times; i++)
		text += piece;
	return text;
}

class TextPrefixDrawTest : public ::testing::TestWithParam<Case> {
protected:
	struct Shown {
		BWindow* window;
		BTextView* view;
	};
	Shown Show(float width, float top, const std::string& text)
	{
		auto* window = new BWindow(BRect(0, top, width, top + kHeight), "text", B_TITLED_WINDOW, 0);
		auto* view = new BTextView(BRect(0, 0, width, kHeight), "view",
		    BRect(2, 2, kWide - 2, kHeight - 2), B_FOLLOW_NONE, B_WILL_DRAW);
		view->MakeEditable(false);
		view->MakeSelectable(false);
		BFont font(be_plain_font);
		font.SetSize(10);
		view->SetFontAndColor(&font);
		view->SetText(text.data(), int32(text.size()));
		window->AddChild(view);
		window->Show();
		return {window, view};
	}
	static void Close(BWindow* window)
	{
		window->Lock();
		window->Quit();
	}
	// The count of pixels in the narrow view's area that differ.
	static int Differences(const QImage& narrow, const QImage& wide)
	{
		int differences = 0;
		for (int y = 0; y <= int(kHeight); y++) {
			for (int x = 0; x <= int(kNarrow); x++)
				differences += narrow.pixel(x, y) != wide.pixel(x, y) ? 1 : 0;
		}
		return differences;
	}
};

TEST_P(TextPrefixDrawTest, NarrowViewShowsWhatTheWholeLineShows)
{
	HeadlessDesktop& desktop = TextTestDesktop();
	const std::string& text = GetParam().text;
	const Shown wide = Show(kWide, 0, text);
	const Shown narrow = Show(kNarrow, 200, text);
	const QImage reference = desktop.Render(wide.window->LooperToken());
	EXPECT_EQ(0, Differences(desktop.Render(narrow.window->LooperToken()), reference));

	// A strip in the middle of the view: the lines are cut far to its left.
	narrow.window->Lock();
	narrow.view->Invalidate(BRect(60, 0, 62, kHeight));
	narrow.window->UpdateIfNeeded();
	narrow.window->Unlock();
	EXPECT_EQ(0, Differences(desktop.Render(narrow.window->LooperToken()), reference));

	Close(narrow.window);
	Close(wide.window);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextPrefixDrawTest,
    ::testing::Values(Case {"words", Repeat("clipping board of dropped text ", 12)},
        // The narrowest glyphs, where the guessed cut lies closest to the
        // visible edge.
        Case {"narrow", Repeat("il.i,l'i ", 60)},
        Case {"kerning", Repeat("AVAWAY To Ty Yo LT ", 20)},
        Case {"no blanks", Repeat("unbrokenword", 30)},
        Case {"two lines", Repeat("first line of the text ", 8) + "\n" + Repeat("second ", 40)},
        Case {
            "not ascii", Repeat("h\xC3\xA9llo w\xC3\xB6rld \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", 20)},
        Case {"tabs", Repeat("a\tbb\tccc ", 40)}),
    [](const ::testing::TestParamInfo<Case>& info) {
	    std::string name = info.param.name;
	    for (char& c : name) {
		    if (c == ' ')
			    c = '_';
	    }
	    return name;
    });

} // namespace
