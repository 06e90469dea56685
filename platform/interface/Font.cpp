/*
 * Holds a font as plain values and builds a QFont from them when text is measured. The setters for
 * numbers replace values that are not finite and bring the rest into range, while the style name
 * and the face bits are changed together so that they agree. Widths and heights both go through
 * ToQFont, so they use the same rounded pixel size. The three shared default fonts are built once,
 * on first use, from the families that the desktop or Qt names, with fixed names to fall back on.
 */
#include <Font.h>

#include <Desktop.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kFallbackPlainFamily = "DejaVu Sans";
constexpr const char* kFallbackFixedFamily = "DejaVu Sans Mono";

// Copies a NUL-terminated UTF-8 name into a fixed array, cutting it at a
// character boundary when it is too long; the rest of the array is zeroed so
// that the font's bytes are the same wherever it was made.
void CopyName(char* destination, size_t capacity, const char* source)
{
	size_t length = strnlen(source, capacity);
	if (length >= capacity) {
		length = capacity - 1;
		// Steps back while the first byte cut off is a UTF-8 continuation byte. With capacity 8
		// and a two-byte character in bytes 6 and 7, length goes from 7 to 6 and the whole
		// character is dropped.
		while (length > 0 && (uint8(source[length]) & 0xc0) == 0x80)
			length--;
	}
	memset(destination, 0, capacity);
	memcpy(destination, source, length);
}

// Finds the word anywhere in the text, ignoring ASCII case, so "SemiBold" contains "bold". An
// empty text contains nothing.
bool ContainsWord(const char* text, const char* word)
{
	// `word` is lower case; most positions fail on their first letter.
	const size_t wordLength = strlen(word);
	for (const char* p = text; *p != '\0'; p++) {
		if ((*p | 0x20) == word[0] && strncasecmp(p, word, wordLength) == 0)
			return true;
	}
	return false;
}

// Collects a bit for each word found: "Bold Oblique" gives bold and italic. A name with none of
// the words, such as "Book", counts as regular.
uint16 FaceFromStyle(const char* style)
{
	uint16 face = 0;
	if (ContainsWord(style, "bold"))
		face |= B_BOLD_FACE;
	if (ContainsWord(style, "italic") || ContainsWord(style, "oblique"))
		face |= B_ITALIC_FACE;
	if (ContainsWord(style, "light"))
		face |= B_LIGHT_FACE;
	if (ContainsWord(style, "heavy") || ContainsWord(style, "black"))
		face |= B_HEAVY_FACE;
	if (ContainsWord(style, "condensed"))
		face |= B_CONDENSED_FACE;
	return face == 0 ? uint16(B_REGULAR_FACE) : face;
}

// The face bits a style name can express.
uint16 StyleBits(uint16 face)
{
	face &= B_BOLD_FACE | B_ITALIC_FACE | B_LIGHT_FACE | B_HEAVY_FACE | B_CONDENSED_FACE;
	return face == 0 ? uint16(B_REGULAR_FACE) : face;
}

// Names the nearest of five styles, so some detail is lost: heavy becomes "Bold", light with
// italic becomes "Italic", and condensed is not named. The face bits still hold what the name
// leaves out.
const char* StyleFromFace(uint16 face)
{
	const bool bold = (face & (B_BOLD_FACE | B_HEAVY_FACE)) != 0;
	const bool italic = (face & B_ITALIC_FACE) != 0;
	if (bold && italic)
		return "Bold Italic";
	if (bold)
		return "Bold";
	if (italic)
		return "Italic";
	if (face & B_LIGHT_FACE)
		return "Light";
	return "Regular";
}

float SaneSize(float size)
{
	// Without this test a NaN would come out as the smallest size, because fmax passes over a NaN
	// and returns its other argument.
	if (!std::isfinite(size))
		return kDefaultFontSize;
	return std::fmin(std::fmax(size, kMinFontSize), kMaxFontSize);
}

struct DefaultFamilies {
	std::string plain;
	std::string fixed;
};

// For the plain family the desktop's choice comes first, then the Qt application's font, then the
// fallback. The fixed family comes from Qt or the fallback; the desktop is not asked for it. Qt is
// consulted only once an application object exists.
DefaultFamilies FindDefaultFamilies()
{
	DefaultFamilies families {kFallbackPlainFamily, kFallbackFixedFamily};
	std::string desktopFamily;
	if (Desktop* desktop = Desktop::Current())
		desktopFamily = desktop->PlainFontFamily();
	if (!desktopFamily.empty()) {
		families.plain = desktopFamily;
	} else if (qGuiApp != nullptr) {
		const QString plain = QGuiApplication::font().family();
		if (!plain.isEmpty())
			families.plain = plain.toStdString();
	}
	if (qGuiApp != nullptr) {
		const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
		if (!fixed.isEmpty())
			families.fixed = fixed.toStdString();
	}
	return families;
}

} // namespace

BFont::BFont(DefaultTag, const char* family, uint16 face)
    : fSize(kDefaultFontSize),
      fShear(90.0f),
      fRotation(0.0f),
      fFalseBoldWidth(0.0f),
      fFlags(0),
      fFace(face),
      fSpacing(B_CHAR_SPACING),
      fEncoding(B_UNICODE_UTF8)
{
	CopyName(fFamily, sizeof(fFamily), family);
	CopyName(fStyle, sizeof(fStyle), StyleFromFace(face));
}

BFont::BFont() : BFont(*be_plain_font)
{
}

BFont::BFont(const BFont* font) : BFont(font != nullptr ? *font : *be_plain_font)
{
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	// Either name may be null to keep the current one, but not both. The names are not checked
	// against the installed fonts, so B_OK does not mean that the family exists.
	if (family == nullptr && style == nullptr)
		return B_BAD_VALUE;
	if (family != nullptr)
		CopyName(fFamily, sizeof(fFamily), family);
	if (style != nullptr) {
		CopyName(fStyle, sizeof(fStyle), style);
		// Decorations are not part of a style name; keep them.
		const uint16 decorations = fFace & (B_UNDERSCORE_FACE | B_STRIKEOUT_FACE);
		fFace = FaceFromStyle(fStyle) | decorations;
	}
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	if (family != nullptr)
		memcpy(*family, fFamily, sizeof(fFamily));
	if (style != nullptr)
		memcpy(*style, fStyle, sizeof(fStyle));
}

void BFont::SetSize(float size)
{
	fSize = SaneSize(size);
}

void BFont::SetShear(float shear)
{
	// 90 is upright and is also used for a value that is not finite.
	fShear = std::isfinite(shear) ? std::fmin(std::fmax(shear, 45.0f), 135.0f) : 90.0f;
}

void BFont::SetRotation(float rotation)
{
	// fmod keeps the sign: 370 becomes 10 and -450 becomes -90.
	fRotation = std::isfinite(rotation) ? std::fmod(rotation, 360.0f) : 0.0f;
}

void BFont::SetFalseBoldWidth(float width)
{
	fFalseBoldWidth = std::isfinite(width) ? std::fmin(std::fmax(width, 0.0f), 10.0f) : 0.0f;
}

void BFont::SetFace(uint16 face)
{
	face &= B_ALL_FACES;
	if (face == 0)
		face = B_REGULAR_FACE;
	// Regular means that no other face is set, so it is dropped when combined with one: regular
	// plus bold is stored as bold.
	if (face != B_REGULAR_FACE)
		face &= ~uint16(B_REGULAR_FACE);
	// A style name that already says this face ("Book", "Oblique") is kept.
	if (StyleBits(FaceFromStyle(fStyle)) != StyleBits(face))
		CopyName(fStyle, sizeof(fStyle), StyleFromFace(face));
	fFace = face;
}

float BFont::StringWidth(const char* string) const
{
	if (string == nullptr)
		return 0;
	return StringWidth(string, int32(strlen(string)));
}

// The length counts bytes of UTF-8, not characters.
float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0;
	QString text = QString::fromUtf8(string, length);
	// A zero byte is kept in the text but takes no room: U+2060 is an
	// invisible, non-breaking character of zero width.
	text.replace(QChar(0), QChar(0x2060));
	return float(QFontMetricsF(ToQFont()).horizontalAdvance(text));
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	const QFontMetricsF metrics(ToQFont());
	height->ascent = float(metrics.ascent());
	height->descent = float(metrics.descent());
	// A font may report negative leading; it is raised to 0 so that line heights added up from
	// these values do not shrink.
	height->leading = float(std::fmax(metrics.leading(), 0.0));
}

void BFont::CopyProperties(const BFont& font, uint32 mask)
{
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		memcpy(fFamily, font.fFamily, sizeof(fFamily));
		memcpy(fStyle, font.fStyle, sizeof(fStyle));
		// Without B_FONT_FACE in the mask the face is still copied here, because it has to match
		// the style name just taken over.
		if (!(mask & B_FONT_FACE))
			fFace = font.fFace;
	}
	if (mask & B_FONT_SIZE)
		fSize = font.fSize;
	if (mask & B_FONT_SHEAR)
		fShear = font.fShear;
	if (mask & B_FONT_ROTATION)
		fRotation = font.fRotation;
	if (mask & B_FONT_SPACING)
		fSpacing = font.fSpacing;
	if (mask & B_FONT_ENCODING)
		fEncoding = font.fEncoding;
	if (mask & B_FONT_FACE) {
		fFace = font.fFace;
		// The reverse case: copying the face alone also brings its style name, while the family
		// stays.
		memcpy(fStyle, font.fStyle, sizeof(fStyle));
	}
	if (mask & B_FONT_FLAGS)
		fFlags = font.fFlags;
	if (mask & B_FONT_FALSE_BOLD_WIDTH)
		fFalseBoldWidth = font.fFalseBoldWidth;
}

bool BFont::operator==(const BFont& other) const
{
	return strncmp(fFamily, other.fFamily, sizeof(fFamily)) == 0
	    && strncmp(fStyle, other.fStyle, sizeof(fStyle)) == 0 && fSize == other.fSize
	    && fShear == other.fShear && fRotation == other.fRotation
	    && fFalseBoldWidth == other.fFalseBoldWidth && fFlags == other.fFlags
	    && fFace == other.fFace && fSpacing == other.fSpacing && fEncoding == other.fEncoding;
}

int BFont::PixelSize() const
{
	// The stored size keeps its fraction; only the size given to Qt is rounded, so 12.4 and 12
	// measure alike.
	return int(std::lround(SaneSize(fSize)));
}

QFont BFont::ToQFont() const
{
	QFont font(QString::fromUtf8(fFamily, int(strnlen(fFamily, sizeof(fFamily)))));
	font.setPixelSize(PixelSize());
	// The heaviest bit wins when several are set. The weight comes from the face bits; the style
	// name is not passed to Qt, nor are shear, rotation and false bold width.
	if (fFace & B_HEAVY_FACE)
		font.setWeight(QFont::Black);
	else if (fFace & B_BOLD_FACE)
		font.setWeight(QFont::Bold);
	else if (fFace & B_LIGHT_FACE)
		font.setWeight(QFont::Light);
	else
		font.setWeight(QFont::Normal);
	font.setItalic((fFace & B_ITALIC_FACE) != 0);
	font.setUnderline((fFace & B_UNDERSCORE_FACE) != 0);
	font.setStrikeOut((fFace & B_STRIKEOUT_FACE) != 0);
	if (fFace & B_CONDENSED_FACE)
		font.setStretch(QFont::Condensed);
	if (fFlags & B_DISABLE_ANTIALIASING)
		font.setStyleStrategy(QFont::NoAntialias);
	return font;
}

namespace {
std::atomic<bool> gFontsAsked {false};
} // namespace

void warm_up_fonts()
{
	// The request is recorded before the desktop is looked up, so it is remembered even when there
	// is no desktop yet. Relaxed order is enough because the flag guards no other data.
	gFontsAsked.store(true, std::memory_order_relaxed);
	if (Desktop* desktop = Desktop::Current())
		desktop->WarmUpFonts();
}

bool warm_up_fonts_asked()
{
	return gFontsAsked.load(std::memory_order_relaxed);
}

const BFont* BFontDefaults::Get() const
{
	// Threads that arrive during the first call wait until all three fonts are ready. The fonts
	// are not deleted, so the pointers stay valid, and a desktop that appears later does not
	// change their families.
	static std::once_flag once;
	static const BFont* fonts[3];
	std::call_once(once, [] {
		const DefaultFamilies families = FindDefaultFamilies();
		fonts[0] = new BFont(BFont::DefaultTag {}, families.plain.c_str(), B_REGULAR_FACE);
		fonts[1] = new BFont(BFont::DefaultTag {}, families.plain.c_str(), B_BOLD_FACE);
		fonts[2] = new BFont(BFont::DefaultTag {}, families.fixed.c_str(), B_REGULAR_FACE);
	});
	// The index relies on the order above: 0 is plain, 1 is bold and 2 is fixed.
	return fonts[static_cast<int>(fWhich)];
}
