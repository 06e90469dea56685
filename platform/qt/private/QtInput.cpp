/*
 * Turns Qt mouse and key input into the values that QtWindow puts in its kit messages. Buttons and
 * modifiers are mapped bit by bit, so combinations survive. Key bytes come from a fixed key table
 * first, then the typed text, then the key number. Click counting alone keeps state, carried from
 * one press to the next.
 */
#include "QtInput.h"

#include <AppDefs.h>
#include <DesktopEvents.h>

#include <cmath>

uint32 KitButtons(Qt::MouseButtons buttons)
{
	uint32 kit = 0;
	if (buttons & Qt::LeftButton)
		kit |= B_PRIMARY_MOUSE_BUTTON;
	if (buttons & Qt::RightButton)
		kit |= B_SECONDARY_MOUSE_BUTTON;
	if (buttons & Qt::MiddleButton)
		kit |= B_TERTIARY_MOUSE_BUTTON;
	return kit;
}

uint32 KitModifiers(Qt::KeyboardModifiers modifiers)
{
	uint32 kit = 0;
	if (modifiers & Qt::ShiftModifier)
		kit |= B_SHIFT_KEY;
	if (modifiers & Qt::ControlModifier)
		kit |= B_COMMAND_KEY | B_CONTROL_KEY;
	if (modifiers & Qt::AltModifier)
		kit |= B_OPTION_KEY;
	if (modifiers & Qt::MetaModifier)
		kit |= B_MENU_KEY;
	return kit;
}

namespace {

char KeyCode(int qtKey)
{
	switch (qtKey) {
	case Qt::Key_Return:
	case Qt::Key_Enter:
		return B_ENTER;
	case Qt::Key_Tab:
	// Qt reports Shift+Tab as Backtab; the Shift then shows only in the modifiers.
	case Qt::Key_Backtab:
		return B_TAB;
	case Qt::Key_Backspace:
		return B_BACKSPACE;
	case Qt::Key_Delete:
		return B_DELETE;
	case Qt::Key_Escape:
		return B_ESCAPE;
	case Qt::Key_Left:
		return B_LEFT_ARROW;
	case Qt::Key_Right:
		return B_RIGHT_ARROW;
	case Qt::Key_Up:
		return B_UP_ARROW;
	case Qt::Key_Down:
		return B_DOWN_ARROW;
	case Qt::Key_Home:
		return B_HOME;
	case Qt::Key_End:
		return B_END;
	case Qt::Key_PageUp:
		return B_PAGE_UP;
	case Qt::Key_PageDown:
		return B_PAGE_DOWN;
	case Qt::Key_Insert:
		return B_INSERT;
	default:
		break;
	}
	// Function keys share one code, so the bytes cannot tell F1 from F2.
	if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
		return B_FUNCTION_KEY;
	return 0;
}

} // namespace

std::string KitKeyBytes(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers)
{
	// Must precede the text test, since keys such as Return carry control characters as text.
	if (char code = KeyCode(qtKey); code != 0)
		return std::string(1, code);

	bool typesText
	    = !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f;
	if (typesText)
		return text.toStdString();

	// Control+letter types a control character; the kit wants the letter.
	if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
		// Shift+Control+C has offset 2 from Key_A, giving 'C'; without Shift, 'c'.
		char base = (modifiers & Qt::ShiftModifier) ? 'A' : 'a';
		return std::string(1, char(base + (qtKey - Qt::Key_A)));
	}
	// In this range Qt's key values equal the ASCII codes.
	if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
		return std::string(1, char(qtKey));
	return {};
}

ClickCounter::ClickCounter(bigtime_t intervalMicros, qreal maxDistance)
    : fInterval(intervalMicros), fMaxDistance(maxDistance)
{
}

int32 ClickCounter::Press(uint32 button, QPointF where, bigtime_t when)
{
	QPointF moved = where - fLastWhere;
	// Compares with the previous press, not the first: at an interval of 400000, presses at 0,
	// 300000 and 600000 count 1, 2, 3.
	bool continues = fClicks > 0 && button == fLastButton && when - fLastWhen <= fInterval
	    && std::abs(moved.x()) <= fMaxDistance && std::abs(moved.y()) <= fMaxDistance;
	fClicks = continues ? fClicks + 1 : 1;
	fLastButton = button;
	fLastWhere = where;
	fLastWhen = when;
	return fClicks;
}
