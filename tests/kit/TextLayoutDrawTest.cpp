// A text view whose lines are not laid out yet when its window first paints
// lays them out in its Draw, and must draw exactly what a text view laid out
// beforehand draws.
#include "TextTestDesktop.h"

#include <Font.h>
#include <TextView.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace {

// Overlapping text views of varied texts and sizes; `layOutFirst` lays out
// every view's lines before the window shows, else each view lays them out
// as it is first drawn.
BWindow* ShowTexts(float top, bool layOutFirst)
{
	auto* window = new BWindow(BRect(0, top, 499, top + 299), "texts", B_TITLED_WINDOW, 0);
	for (int i = 0; i < 64; i++) {
		const int column = i % 8;
		const int row = i / 8;
		const float x = float(column) * 55;
		const float y = float(row) * 33;
		auto* view = new BTextView(
		    BRect(x, y, x + 79, y + 49), "text", BRect(2, 2, 76, 46), B_FOLLOW_NONE, B_WILL_DRAW);
		BFont font(be_plain_font);
		font.SetSize(float(9 + i % 5));
		view->MakeEditable(false);
		view->MakeSelectable(false);
		view->SetFontAndColor(&font);
		std::string text;
		for (int w = 0; w < 12; w++)
			text += std::string(size_t(1 + (i * 7 + w * 3) % 9), char('a' + (i + w) % 26)) + ' ';
		text += "\u00e9t\u00e9 \u4e2d\u6587 end";
		view->SetText(text.c_str());
		if (layOutFirst)
			view->CountLines();
		window->AddChild(view);
	}
	window->Show();
	window->Lock();
	window->UpdateIfNeeded();
	window->Unlock();
	return window;
}

TEST(TextLayoutDraw, TextLaidOutByItsFirstDrawDrawsAsTextLaidOutBefore)
{
	HeadlessDesktop& desktop = TextTestDesktop();
	BWindow* before = ShowTexts(0, true);
	BWindow* inDraw = ShowTexts(400, false);
	const QImage expected = desktop.Render(before->LooperToken());
	const QImage image = desktop.Render(inDraw->LooperToken());
	ASSERT_FALSE(expected.isNull());
	ASSERT_EQ(expected.size(), image.size());
	int differences = 0;
	for (int y = 0; y < image.height(); y++) {
		for (int x = 0; x < image.width(); x++)
			differences += image.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
	}
	EXPECT_EQ(0, differences);
	for (BWindow* window : {before, inDraw}) {
		window->Lock();
		window->Quit();
	}
}

} // namespace
