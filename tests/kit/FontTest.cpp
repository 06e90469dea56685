// BFont: metrics in logical pixels against QtGui's own measurement of the
// fixed test font, names and faces, clamped sizes, and the default fonts
// taken from the installed desktop.
#include <Font.h>

#include "TextTestDesktop.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The font as an independent QFont: the family, a pixel-sized em, weight and
// slant; what the kit's fonts must measure like.
QFont Oracle(int pixels, bool bold = false, bool italic = false)
{
	// The family is asked of the desktop instead of being written here, so this font and
	// be_plain_font name the same family on whatever desktop is in use.
	QFont font(QString::fromStdString(TextTestDesktop().PlainFontFamily()));
	font.setPixelSize(pixels);
	font.setBold(bold);
	font.setItalic(italic);
	return font;
}

// Works on a copy, so the global be_plain_font keeps its own size for the tests that run later.
BFont PlainAt(float size)
{
	BFont font(be_plain_font);
	font.SetSize(size);
	return font;
}

TEST(FontTest, DefaultFontsComeFromTheDesktopFamily)
{
	ASSERT_EQ(TextTestDesktop().InitCheck(), B_OK);
	font_family family;
	be_plain_font->GetFamilyAndStyle(&family, nullptr);
	EXPECT_EQ(std::string(family), TextTestDesktop().PlainFontFamily());
	EXPECT_EQ(be_plain_font->Size(), 10.0f);
	EXPECT_EQ(be_plain_font->Face(), B_REGULAR_FACE);
	EXPECT_EQ(be_bold_font->Face(), B_BOLD_FACE);
	EXPECT_TRUE(BFont() == *be_plain_font);
	// A null font pointer must give the plain font. The cast picks the constructor that takes a
	// pointer.
	EXPECT_TRUE(BFont(static_cast<const BFont*>(nullptr)) == *be_plain_font);
}

TEST(FontTest, MetricsAreThoseOfAPixelSizedEm)
{
	struct Case {
		const char* name;
		float size;
		uint16 face;
		// The whole em size that `size` has to round to, and the size the oracle is built with.
		int pixels;
	};
	const Case cases[] = {
	    {"size 10 regular", 10, B_REGULAR_FACE, 10},
	    {"size 12 regular", 12, B_REGULAR_FACE, 12},
	    {"size 10 bold", 10, B_BOLD_FACE, 10},
	    {"size 14 italic", 14, B_ITALIC_FACE, 14},
	    {"fraction rounds to the nearest pixel", 10.4f, B_REGULAR_FACE, 10},
	    {"fraction rounds up past a half", 10.6f, B_REGULAR_FACE, 11},
	};
	const char* sample = "Clipfen: the quick brown fox, 0123456789";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BFont font = PlainAt(c.size);
		font.SetFace(c.face);
		const QFont oracle
		    = Oracle(c.pixels, (c.face & B_BOLD_FACE) != 0, (c.face & B_ITALIC_FACE) != 0);
		const QFontMetricsF metrics(oracle);
		// QFontInfo describes the font that was really matched, not the one asked for, so this
		// checks the size in use.
		EXPECT_EQ(QFontInfo(font.ToQFont()).pixelSize(), c.pixels);
		EXPECT_FLOAT_EQ(font.StringWidth(sample), float(metrics.horizontalAdvance(sample)));
		font_height height;
		font.GetHeight(&height);
		EXPECT_FLOAT_EQ(height.ascent, float(metrics.ascent()));
		EXPECT_FLOAT_EQ(height.descent, float(metrics.descent()));
		// Qt may report a negative leading for some fonts. The kit is held to zero in that case,
		// so -0.5 from Qt would be expected as 0.
		EXPECT_FLOAT_EQ(height.leading, float(std::max(0.0, metrics.leading())));
	}
}

TEST(FontTest, StringWidthCountsBytesAndZeroBytesTakeNoRoom)
{
	const BFont font = PlainAt(10);
	// "hé" is three bytes; the length is in bytes, not characters.
	EXPECT_FLOAT_EQ(font.StringWidth("h\xc3\xa9llo", 3), font.StringWidth("h\xc3\xa9"));
	// The length of 3 carries the measuring past the zero byte in the middle, where a C string
	// would end; that byte must add no width.
	EXPECT_FLOAT_EQ(font.StringWidth("a\0b", 3), font.StringWidth("ab"));
	EXPECT_GT(font.StringWidth("ab"), font.StringWidth("a"));
	// With no string or a negative length there is nothing to measure, and the width is 0.
	EXPECT_EQ(font.StringWidth(nullptr), 0);
	EXPECT_EQ(font.StringWidth("abc", -1), 0);
}

TEST(FontTest, SizesAreClampedAndNotANumberIsTheDefault)
{
	struct Case {
		const char* name;
		float size;
		float expected;
	};
	// Not-a-number is false in every ordering comparison, so clamping by comparisons alone could
	// let it through. It and infinity fall back to the default size, while 1e30, huge but finite,
	// is clamped to the maximum.
	const Case cases[] = {
	    {"zero", 0, kMinFontSize},
	    {"negative", -1, kMinFontSize},
	    {"huge", 1e30f, kMaxFontSize},
	    {"not a number", NAN, kDefaultFontSize},
	    {"infinite", INFINITY, kDefaultFontSize},
	    {"ordinary fraction", 10.5f, 10.5f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BFont font;
		font.SetSize(c.size);
		EXPECT_EQ(font.Size(), c.expected);
	}
}

TEST(FontTest, StyleNamesAndFaceBitsFollowEachOther)
{
	BFont font;
	// Only a style name is given, and the face bits must follow from its words, "Oblique" counting
	// as italic.
	font.SetFamilyAndStyle(nullptr, "Bold Oblique");
	EXPECT_EQ(font.Face(), B_BOLD_FACE | B_ITALIC_FACE);
	// The name follows weight and slant: losing the italic bit turns "Bold Oblique" into "Bold".
	// The underscore has no word in the name but must still reach the QFont.
	font.SetFace(B_BOLD_FACE | B_UNDERSCORE_FACE);
	font_style style;
	font.GetFamilyAndStyle(nullptr, &style);
	EXPECT_STREQ(style, "Bold");
	EXPECT_TRUE(font.ToQFont().bold());
	EXPECT_TRUE(font.ToQFont().underline());
	// A style name that already says the face is kept.
	font.SetFamilyAndStyle(nullptr, "Book");
	font.SetFace(B_REGULAR_FACE);
	font.GetFamilyAndStyle(nullptr, &style);
	EXPECT_STREQ(style, "Book");
	// Unknown bits go; nothing left means regular.
	font.SetFace(0x8000);
	EXPECT_EQ(font.Face(), B_REGULAR_FACE);
	EXPECT_EQ(font.SetFamilyAndStyle(nullptr, nullptr), B_BAD_VALUE);
}

TEST(FontTest, LongFamilyNamesAreCutAtACharacterBoundary)
{
	std::string name;
	for (int i = 0; i < 40; i++)
		name += "\xc3\xa9"; // 80 bytes of two-byte characters
	BFont font;
	font.SetFamilyAndStyle(name.c_str(), nullptr);
	font_family family;
	font.GetFamilyAndStyle(&family, nullptr);
	// 62 bytes are 31 whole characters of two bytes each; a 63rd byte would be the first half of
	// the next character.
	EXPECT_EQ(strlen(family), 62u);
	EXPECT_EQ(std::string(family), name.substr(0, 62));
}

TEST(FontTest, EqualityLooksAtEveryProperty)
{
	const BFont base = PlainAt(10);
	BFont other = base;
	EXPECT_TRUE(other == base);
	other.SetSize(11);
	EXPECT_TRUE(other != base);
	// Going back to the base before each change leaves one property at a time to make the
	// difference.
	other = base;
	other.SetFace(B_ITALIC_FACE);
	EXPECT_TRUE(other != base);
	other = base;
	other.SetFamilyAndStyle("DejaVu Serif", nullptr);
	EXPECT_TRUE(other != base);
	other = base;
	// The mask chooses what is copied. Only the face is taken here, which is regular in both
	// fonts, so size 20 stays behind; the next copy asks for the size and gets it.
	other.CopyProperties(PlainAt(20), B_FONT_FACE);
	EXPECT_TRUE(other == base);
	other.CopyProperties(PlainAt(20), B_FONT_SIZE);
	EXPECT_EQ(other.Size(), 20.0f);
}

} // namespace
